/*
 * Checks the ownership rules of InterfaceHolder and the two free functions QueryOrThrow and
 * SameObject. Set and copying take a reference of their own; destruction, clearing, put and a new
 * query give the held one back. The tests prove this by reading the object's count, which starts
 * at the one reference from MakeObject.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestObjects.h"
#include "core/InterfaceHolder.h"

namespace {

// An object whose QueryInterface refuses everything, IUnknown included.
struct Stubborn : IUnknown {
  // Stubborn lives on the test's stack, so Release only counts and does not delete. The start
  // value of one stands for the test's own hold.
  LONG count = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  ULONG STDMETHODCALLTYPE Release() override { return --count; }
};

TEST(InterfaceHolder, ReleasesOnClearAndWhenAnExceptionPasses) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  try {
    InterfaceHolder<ITestWidget> held;
    held.Set(widget);
    EXPECT_EQ(widget->refCount, 2);
    throw std::runtime_error("passing through");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the inner holder, so its reference is gone before the handler has
  // finished.
  EXPECT_EQ(widget->refCount, 1);

  InterfaceHolder<ITestWidget> held;
  held.Set(widget);
  InterfaceHolder<ITestWidget> copy = held;
  EXPECT_EQ(widget->refCount, 3);
  copy.ReleaseAndClear();
  EXPECT_EQ(copy.p, nullptr);
  // Clearing an empty holder must release nothing, or the count below would be 1 instead of 2.
  copy.ReleaseAndClear();
  EXPECT_EQ(widget->refCount, 2);
  *held.put() = nullptr;
  EXPECT_EQ(widget->refCount, 1) << "put() releases before handing out the slot";
  widget->Release();
}

TEST(InterfaceHolder, QueryFromHoldsTheAnswerOrNull) {
  CKSComObject<CMoreThing>* thing = MakeObject<CMoreThing>();
  ASSERT_NE(thing, nullptr);
  InterfaceHolder<IMoreThing> more;
  // CMoreThing inherits IUnknown twice, through IBaseThing and through IMoreThing, so a direct
  // conversion would be ambiguous. The cast chooses one path.
  more.QueryFrom(IID_IMoreThing, static_cast<CBaseThing*>(thing));
  ASSERT_NE(more.p, nullptr);
  int32_t sum = 0;
  EXPECT_EQ(more->Extra(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  // A refused query still drops the reference held from the first one, which is why the count ends
  // at 1.
  more.QueryFrom(IID_INobody, static_cast<CBaseThing*>(thing));
  EXPECT_EQ(more.p, nullptr);
  more.QueryFrom(IID_IMoreThing, nullptr);
  EXPECT_EQ(more.p, nullptr);
  EXPECT_EQ(thing->refCount, 1);
  thing->Release();
}

TEST(QueryOrThrow, ThrowsEFailForNullAndTheRefusalOtherwise) {
  try {
    QueryOrThrow(nullptr, IID_IUnknown);
    ADD_FAILURE();
  } catch (HRESULT status) {
    EXPECT_EQ(status, E_FAIL);
  }
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  try {
    QueryOrThrow(widget, IID_INobody);
    ADD_FAILURE();
  } catch (HRESULT status) {
    EXPECT_EQ(status, E_NOINTERFACE);
  }
  // The returned pointer carries a reference that the caller must release.
  IUnknown* unknown = static_cast<IUnknown*>(QueryOrThrow(widget, IID_IUnknown));
  EXPECT_EQ(widget->refCount, 2);
  unknown->Release();
  widget->Release();
}

TEST(SameObject, ComparesIdentityThroughAnyInterface) {
  CKSComObject<CMoreThing>* thing = MakeObject<CMoreThing>();
  CKSComObject<CMoreThing>* other = MakeObject<CMoreThing>();
  ASSERT_NE(thing, nullptr);
  ASSERT_NE(other, nullptr);
  InterfaceHolder<IBaseThing> base;
  base.Set(static_cast<CBaseThing*>(thing));
  IMoreThing* more = thing;
  EXPECT_TRUE(SameObject(base, more)) << "two table pointers of one object";
  EXPECT_FALSE(SameObject(base, static_cast<IMoreThing*>(other)));
  EXPECT_FALSE(SameObject(base, nullptr));
  // An empty holder and a null pointer count as the same object, although null never equals a held
  // one.
  EXPECT_TRUE(SameObject(InterfaceHolder<IUnknown>(), nullptr));
  Stubborn stubborn;
  EXPECT_FALSE(SameObject(base, &stubborn)) << "a refused query means different objects";
  EXPECT_EQ(stubborn.count, 1);
  base.ReleaseAndClear();
  EXPECT_EQ(thing->refCount, 1) << "every IUnknown obtained is released";
  thing->Release();
  other->Release();
}

}  // namespace
