/*
 * Checks how an interface query is answered from an object's map, whose entries are tried in
 * order. An offset entry gives a pointer into the object, a chain entry goes on in the base
 * class's map, and a function entry lets code decide. A successful query adds one reference, which
 * each test gives back before it checks or drops the last one.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"

namespace {

TEST(QueryInterface, AnswersTheMappedInterfaceAndIUnknownWithOneMoreReference) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  void* answer = nullptr;
  ASSERT_EQ(widget->QueryInterface(IID_ITestWidget, &answer), S_OK);
  EXPECT_EQ(answer, static_cast<ITestWidget*>(widget));
  EXPECT_EQ(widget->refCount, 2);
  void* unknown = nullptr;
  ASSERT_EQ(widget->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, answer);
  EXPECT_EQ(widget->refCount, 3);
  // Three releases balance the reference from MakeObject and the two from the queries.
  widget->Release();
  widget->Release();
  widget->Release();
}

TEST(QueryInterface, NullOutPointerAndUnknownIdentifier) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->QueryInterface(IID_ITestWidget, nullptr), E_POINTER);
  EXPECT_EQ(widget->refCount, 1);
  // Starting from a non-null value shows that a refused query clears the out pointer.
  void* answer = widget;
  EXPECT_EQ(widget->QueryInterface(IID_INobody, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(widget->refCount, 1);
  widget->Release();
}

TEST(QueryInterface, ChainEntryAnswersTheBaseClassInterfaces) {
  CKSComObject<CMoreThing>* thing = MakeObject<CMoreThing>();
  ASSERT_NE(thing, nullptr);
  IMoreThing* more = static_cast<IMoreThing*>(thing);
  IBaseThing* base = static_cast<CBaseThing*>(thing);
  ASSERT_NE(static_cast<void*>(more), static_cast<void*>(base)) << "two tables";
  EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(thing)) << "base part at the start";

  void* answer = nullptr;
  ASSERT_EQ(more->QueryInterface(IID_IUnknown, &answer), S_OK);
  EXPECT_EQ(answer, more) << "IUnknown is the first entry's pointer, not the object's start";
  static_cast<IUnknown*>(answer)->Release();

  ASSERT_EQ(more->QueryInterface(IID_IBaseThing, &answer), S_OK);
  EXPECT_EQ(answer, base) << "resolved through the chain entry";
  static_cast<IUnknown*>(answer)->Release();

  ASSERT_EQ(base->QueryInterface(IID_IMoreThing, &answer), S_OK);
  EXPECT_EQ(answer, more);
  static_cast<IUnknown*>(answer)->Release();

  EXPECT_EQ(base->QueryInterface(IID_INobody, &answer), E_NOINTERFACE);
  EXPECT_EQ(thing->refCount, 1);
  thing->Release();
}

// Function entries of a hand-made map over a widget.
HRESULT Refuse(void*, REFIID, void** out, uintptr_t value) {
  *out = nullptr;
  // The map carries the status as an integer, and narrowing it restores the HRESULT.
  return static_cast<HRESULT>(value);
}
HRESULT AnswerObject(void* object, REFIID, void** out, uintptr_t) {
  // The plain cast from void is valid only because the widget's interface lies at offset 0, so the
  // object's address is also its IUnknown pointer.
  static_cast<IUnknown*>(object)->AddRef();
  *out = object;
  return S_OK;
}

TEST(QueryThroughMap, BlindFailuresAreSkippedNamedFailuresReturned) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  void* object = static_cast<CTestWidget*>(widget);
  // Going through uint32_t avoids sign extension on 64-bit builds: E_ACCESSDENIED is stored as
  // 0x80070005, without upper bits set.
  const uintptr_t failure = static_cast<uint32_t>(E_ACCESSDENIED);
  const InterfaceMapEntry map[] = {
      OffsetEntry(IID_ITestWidget, 0),
      FunctionEntry(nullptr, &Refuse, failure),          // blind failure: go on
      FunctionEntry(&IID_IMoreThing, &Refuse, S_FALSE),  // named, not a failure: go on
      FunctionEntry(&IID_IBaseThing, &Refuse, failure),  // named failure: returned
      FunctionEntry(&IID_IMoreThing, &AnswerObject, 0),
      EndEntry(),
  };
  void* answer = nullptr;
  // The blind entry fails with the same status but is passed over; the entry named IBaseThing
  // supplies this result.
  EXPECT_EQ(QueryThroughMap(object, map, IID_IBaseThing, &answer), E_ACCESSDENIED);
  EXPECT_EQ(answer, nullptr);
  // The first IMoreThing entry answers S_FALSE, so the search goes on to the second, which adds
  // the reference released below.
  ASSERT_EQ(QueryThroughMap(object, map, IID_IMoreThing, &answer), S_OK);
  EXPECT_EQ(answer, object);
  static_cast<IUnknown*>(answer)->Release();
  // Only the blind entry runs for this identifier, and its failure is not remembered when the end
  // entry is reached.
  EXPECT_EQ(QueryThroughMap(object, map, IID_INobody, &answer), E_NOINTERFACE);
  EXPECT_EQ(QueryThroughMap(object, map, IID_ITestWidget, nullptr), E_POINTER);
  EXPECT_EQ(widget->refCount, 1);
  widget->Release();
}

}  // namespace
