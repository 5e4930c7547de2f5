// The slot order of the component objects as a host sees it: calling
// through the raw tables, as a client in C would, in the build's own calling
// convention (__stdcall on 32-bit Windows).
#include <gtest/gtest.h>

#include "RawSlots.h"
#include "TestObjects.h"

namespace {

namespace raw = ks::testing::raw;

typedef HRESULT(STDMETHODCALLTYPE* RawPing)(void* self, int32_t value, int32_t* answer);
typedef HRESULT(STDMETHODCALLTYPE* RawGet)(void* self, int32_t* out);
typedef HRESULT(STDMETHODCALLTYPE* RawExtra)(void* self, int32_t a, int32_t b, int32_t* sum);

TEST(Vtable, UnknownSlotsThenInterfaceSlotsThenDestructorThenTrailing) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  void* p = static_cast<ITestWidget*>(widget);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 1)(p), 2u);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  int32_t answer = 0;
  EXPECT_EQ(raw::Slot<RawPing>(p, 3)(p, 41, &answer), S_OK);
  EXPECT_EQ(answer, 42);
  int32_t count = 0;
  EXPECT_EQ(raw::Slot<RawGet>(p, 4)(p, &count), S_OK);
  EXPECT_EQ(count, 1);
  // Slots 5 and 6 hold the destructor (complete and deleting, as this
  // compiler lays it out); the trailing operation follows.
  EXPECT_EQ(raw::Slot<raw::Trailing>(p, 7)(p, 1, 2), S_OK);
  void* unknown = nullptr;
  EXPECT_EQ(raw::Slot<raw::Query>(p, 0)(p, IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, p);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 0u);
}

TEST(Vtable, SecondTableForwardsToTheSameOperations) {
  CKSComObject<CMoreThing>* thing = MakeObject<CMoreThing>();
  ASSERT_NE(thing, nullptr);
  void* first = static_cast<IBaseThing*>(static_cast<CBaseThing*>(thing));
  void* second = static_cast<IMoreThing*>(thing);
  int32_t name = 0;
  EXPECT_EQ(raw::Slot<RawGet>(first, 3)(first, &name), S_OK);
  EXPECT_EQ(name, 7);
  name = 0;
  EXPECT_EQ(raw::Slot<RawGet>(second, 3)(second, &name), S_OK);
  EXPECT_EQ(name, 7);
  int32_t sum = 0;
  EXPECT_EQ(raw::Slot<RawExtra>(second, 4)(second, 20, 22, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  EXPECT_EQ(raw::Slot<raw::Count>(second, 1)(second), 2u);
  EXPECT_EQ(thing->refCount, 2) << "both tables count the one object";
  EXPECT_EQ(raw::Slot<raw::Count>(first, 2)(first), 1u);
  thing->Release();
}

}  // namespace
