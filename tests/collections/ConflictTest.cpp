/*
 * Exercises one conflict object through IpcConflict, reaching into the concrete class only to fill
 * it with Init or to inspect and disturb its fields. Init copies in an item, a type, a type id, a
 * text and two numbers, and the getters must then hand out results independent of what is stored.
 * Other tests repeat the copying calls with injected allocation failures and check what caller and
 * object are left holding. The last one calls the methods by slot number, so the order of the
 * interface is checked as well as its behaviour.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "RawSlots.h"
#include "ItemFixtures.h"
#include "collections/CovpcConflict.h"
#include "core/InterfaceHolder.h"

using namespace fixtures;
using ks::testing::Allocator;

namespace {

namespace raw = ks::testing::raw;

// The conflict type identifier the copier sets.
const GUID kTypeId = {0x2244D69F, 0x75F1, 0x451E, {0xBE, 0x57, 0x1C, 0x9E, 0xC8, 0xAD, 0xD6, 0xDA}};

// Attach takes over the new object's one reference without adding another; the slot test below
// relies on this when AddRef answers 2.
InterfaceHolder<IpcConflict> MakeConflict() {
  return InterfaceHolder<IpcConflict>::Attach(MakeObject<CovpcConflict>());
}
// The cast is unchecked. It holds here because the conflicts in these tests come from
// MakeConflict, which creates a CovpcConflict.
CovpcConflict* Object(IpcConflict* conflict) { return static_cast<CovpcConflict*>(conflict); }

TEST(Conflict, FreshConflictAnswersItsInitialValues) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  ASSERT_TRUE(c);
  // Out values start as something the getter must not return, so a getter that answers S_OK
  // without writing is caught.
  int32_t value = -7;
  EXPECT_EQ(c->GetType(&value), S_OK);
  EXPECT_EQ(value, 2);
  GUID typeId = kTypeId;
  EXPECT_EQ(c->GetTypeId(&typeId), S_OK);
  EXPECT_EQ(typeId, kNullGuid);
  // This is a marker, not a real string: the getter has to overwrite it without reading or freeing
  // it.
  BSTR text = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(c->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  for (auto get : {&IpcConflict::GetParam, &IpcConflict::GetFlags, &IpcConflict::GetTag}) {
    value = -7;
    EXPECT_EQ((c.p->*get)(&value), S_OK);
    EXPECT_EQ(value, 0);
  }
  // The record starts filled, so GetItem must replace the old name, index and class id even when
  // the conflict has no item to give.
  CKSIM item = MakeItem(WSTR("held"), 4);
  EXPECT_EQ(c->GetItem(&item), S_OK);
  ExpectEmpty(item);
  EXPECT_EQ(c->IsResolved(), E_NOTIMPL);
}

TEST(Conflict, InitSetsEveryValueAndCopiesTheItem) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  CKSIM item = MakeItem(WSTR("GPIB1"), 1);
  GiveExtra(item, 1, 3);
  Object(c.p)->Init(&item, 1, kTypeId, WSTR("Use source settings for"), 5, 6);
  // Emptying the source before reading back shows that Init made its own copy; a shared name or
  // extra block would not survive this.
  item.Clear();
  CKSIM out;
  ASSERT_EQ(c->GetItem(&out), S_OK);
  EXPECT_EQ(NameOf(out), WSTR("GPIB1"));
  EXPECT_EQ(out.index, 1);
  EXPECT_EQ(out.classId, kGpibInterfaceClassId);
  EXPECT_EQ(out.extraCount, 1u);
  int32_t type = 0, param = 0, flags = 0;
  GUID typeId{};
  c->GetType(&type);
  c->GetParam(&param);
  c->GetFlags(&flags);
  c->GetTypeId(&typeId);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(param, 5);
  EXPECT_EQ(flags, 6);
  EXPECT_EQ(typeId, kTypeId);

  // A name of length 0 arrives as a null name; a null text as no text.
  CKSIM unnamed;
  unnamed.name = SysAllocString(WSTR(""));
  unnamed.index = 2;
  // A second Init on the same object has to replace everything from the first, including the
  // description, which must now read as null. Likewise `out` still holds "GPIB1" and must lose it.
  Object(c.p)->Init(&unnamed, 1, kTypeId, nullptr, 0, 0);
  ASSERT_EQ(c->GetItem(&out), S_OK);
  EXPECT_EQ(out.name, nullptr);
  EXPECT_EQ(out.index, 2);
  BstrHolder text;
  EXPECT_EQ(c->GetDescription(text.put()), S_OK);
  EXPECT_EQ(text.p, nullptr);
}

TEST(Conflict, EachDescriptionIsASeparateCopy) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  // Init accepts a null item, so a description can be tested on its own.
  Object(c.p)->Init(nullptr, 1, kTypeId, WSTR("Use source settings for"), 0, 0);
  BSTR first = nullptr;
  BSTR second = nullptr;
  ASSERT_EQ(c->GetDescription(&first), S_OK);
  ASSERT_EQ(c->GetDescription(&second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_NE(first, Object(c.p)->description);
  EXPECT_EQ(TextOf(first), WSTR("Use source settings for"));
  // The caller owns each returned text. Both are freed before the third request, which would fail
  // if either shared storage with the conflict.
  SysFreeString(first);
  SysFreeString(second);
  BstrHolder third;
  ASSERT_EQ(c->GetDescription(third.put()), S_OK);
  EXPECT_EQ(TextOf(third.p), WSTR("Use source settings for"));
}

TEST(Conflict, TagAndTypeIdComeBackAsSet) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  for (int32_t tag : {0, 1, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(c->SetTag(tag), S_OK);
    // The complement differs from the tag in every bit, so an unwritten result can never pass: for
    // tag 0 `out` starts as -1.
    int32_t out = ~tag;
    EXPECT_EQ(c->GetTag(&out), S_OK);
    EXPECT_EQ(out, tag);
  }
  EXPECT_EQ(c->GetTag(nullptr), S_OK) << "a null tag pointer is allowed";
  const GUID all = {0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (const GUID& id : {kTypeId, all, kNullGuid}) {
    EXPECT_EQ(c->SetTypeId(id), S_OK);
    GUID out = kGpibInterfaceClassId;
    EXPECT_EQ(c->GetTypeId(&out), S_OK);
    EXPECT_EQ(out, id);
  }
}

// GetTag is left out of this list because it accepts a null pointer and answers S_OK, as the tag
// test checks.
TEST(Conflict, NullOutPointersGiveEPointer) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  EXPECT_EQ(c->GetItem(nullptr), E_POINTER);
  EXPECT_EQ(c->GetType(nullptr), E_POINTER);
  EXPECT_EQ(c->GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(c->GetParam(nullptr), E_POINTER);
  EXPECT_EQ(c->GetTypeId(nullptr), E_POINTER);
  EXPECT_EQ(c->GetFlags(nullptr), E_POINTER);
}

// A description the caller cannot be given whole is no description at all.
TEST(Conflict, DescriptionThatCannotBeCopiedGivesOutOfMemoryAndNull) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  Object(c.p)->Init(nullptr, 1, kTypeId, WSTR("Use source settings for"), 0, 0);
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    // Even on failure the marker must be replaced by null, so a caller may free the result
    // whatever the status.
    BSTR text = reinterpret_cast<BSTR>(0x1234);
    const HRESULT status = c->GetDescription(&text);
    // Met() tells whether the injected failure was reached in this run. A run that does not reach
    // it must behave like an ordinary call.
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY);
      EXPECT_EQ(text, nullptr);
      return;
    }
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(TextOf(text), WSTR("Use source settings for"));
    SysFreeString(text);
  });
}

TEST(Conflict, ItemThatCannotBeCopiedGivesOutOfMemoryAndAnEmptyRecord) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  CKSIM item = MakeItem(WSTR("GPIB1"), 1);
  GiveExtra(item, 2, 0);
  Object(c.p)->Init(&item, 1, kTypeId, nullptr, 0, 0);
#if defined(_WIN32) && !defined(_WIN64)
  // With 16-byte elements this count needs 0x100000010 bytes, which wraps to 16 in 32 bits. An
  // unchecked product would allocate one element and then copy far past it, so the copy must be
  // refused by its count.
  Object(c.p)->item.extraCount = 0x10000001u;  // too large to copy on this build
  CKSIM out = MakeItem(WSTR("held"), 3);
  EXPECT_EQ(c->GetItem(&out), E_OUTOFMEMORY);
  ExpectEmpty(out);
  // The true count goes back in so that the runs below copy the real block of 32 bytes.
  Object(c.p)->item.extraCount = 2;
#endif
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    CKSIM out;
    const HRESULT status = c->GetItem(&out);
    // GetItem is held to the stricter outcome: a failed name copy also gives E_OUTOFMEMORY and an
    // empty record, whereas Init below may keep a record without its name.
    ExpectWholeCopyOutcome(run, status, out, item);
  });
  // Init itself reports what it cannot copy by throwing, and keeps no half.
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    bool thrown = false;
    try {
      Object(c.p)->Init(&item, 1, kTypeId, WSTR("text"), 0, 0);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    const CovpcConflict& made = *Object(c.p);
    if (thrown) {
      EXPECT_TRUE(run.Met());
      ExpectEmpty(made.item);
    } else if (!run.Met()) {
      // Init returns no status, so S_OK stands in for "did not throw" in the shared check.
      ExpectCopyOutcome(run, S_OK, made.item, item);
      EXPECT_EQ(TextOf(made.description), WSTR("text"));
    } else {
      // A text that cannot be copied is null: the name or the description.
      EXPECT_TRUE(made.item.name == nullptr || made.description == nullptr);
      EXPECT_EQ(ExtraBytes(made.item), ExtraBytes(item));
    }
  });
}

TEST(Conflict, InterfaceRequests) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  InterfaceHolder<IUnknown> unknown;
  unknown.QueryFrom(IID_IUnknown, c.p);
  EXPECT_EQ(static_cast<void*>(unknown.p), static_cast<void*>(c.p));
  // A refused request must also clear the pointer, which is why it starts non-null.
  void* other = c.p;
  EXPECT_EQ(c->QueryInterface(IID_IpcConflictChoice, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

typedef HRESULT(STDMETHODCALLTYPE* RawGetItem)(void*, CKSIM*);

// Calls go through the object's method table by index, with the object passed as the first
// argument. Moving a method within the interface would still compile for ordinary callers, but
// fails here.
TEST(Conflict, RawSlotsInTheirOrder) {
  InterfaceHolder<IpcConflict> c = MakeConflict();
  CKSIM item = MakeItem(WSTR("GPIB4"), 4);
  // Type 1 and the numbers 5 and 6 are all different, so two exchanged getters cannot both give
  // the expected value.
  Object(c.p)->Init(&item, 1, kNullGuid, WSTR("text"), 5, 6);
  void* p = c.p;
  EXPECT_EQ(raw::Slot<raw::Count>(p, 1)(p), 2u);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  CKSIM out;
  EXPECT_EQ(raw::Slot<RawGetItem>(p, 3)(p, &out), S_OK);
  EXPECT_EQ(NameOf(out), WSTR("GPIB4"));
  int32_t value = 0;
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 4)(p, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 5)(p), E_NOTIMPL);
  BstrHolder text;
  EXPECT_EQ(raw::Slot<raw::GetText>(p, 6)(p, text.put()), S_OK);
  EXPECT_EQ(TextOf(text.p), WSTR("text"));
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 7)(p, &value), S_OK);
  EXPECT_EQ(value, 5);
  // The GUID by value: 16 bytes of the argument list, popped by the callee.
  EXPECT_EQ(raw::Slot<raw::SetGuid>(p, 9)(p, kTypeId), S_OK);
  GUID id{};
  EXPECT_EQ(raw::Slot<raw::GetGuid>(p, 8)(p, &id), S_OK);
  EXPECT_EQ(id, kTypeId);
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 10)(p, &value), S_OK);
  EXPECT_EQ(value, 6);
  // Setters sit one slot after their getters: 8 reads and 9 writes the type id, 11 reads and 12
  // writes the tag. Each is written first and then read back.
  EXPECT_EQ(raw::Slot<raw::SetInt>(p, 12)(p, -42), S_OK);
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 11)(p, &value), S_OK);
  EXPECT_EQ(value, -42);
  // Slots 13 and 14 hold the destructor; the trailing operation follows.
  EXPECT_EQ(raw::Slot<raw::Trailing>(p, 15)(p, 1, 2), S_OK);
}

}  // namespace
