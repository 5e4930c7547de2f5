/*
 * Tests an enumerator that walks a vector of item records, keeping a current position between
 * first and last and giving the caller copies. Next and Skip move the position, Reset takes it
 * back to the start, and Clone makes another enumerator with its own position over the same
 * vector. A clone does not own the vector but holds a reference to the enumerator it was made
 * from, so that chain decides when the records are freed. Counts of live blocks, injected
 * allocation failures and calls by slot number check lifetime, failure behaviour and method order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "RawSlots.h"
#include "ItemFixtures.h"
#include "collections/CovpEnumKSIMOnSTL.h"
#include "core/InterfaceHolder.h"

using namespace fixtures;
using ks::testing::Allocator;

namespace {

namespace raw = ks::testing::raw;

// An enumerator as the copier hands it out: owning a vector of `count`
// board items, with one reference for the caller.
InterfaceHolder<IEnumKSIM> MakeEnumerator(int count) {
  CKSComObject<CovpEnumKSIM>* object = MakeObject<CovpEnumKSIM>();
  // An ASSERT macro returns without a value and cannot be used in a function that returns one,
  // hence the expectation followed by an explicit return of an empty holder.
  EXPECT_NE(object, nullptr);
  if (!object) return {};
  // Passing true gives the vector to the enumerator, which frees it at the end; the null says that
  // no other enumerator keeps the vector alive.
  object->Init(MakeBoardItems(count), true, nullptr);
  return InterfaceHolder<IEnumKSIM>::Attach(object);
}

CovpEnumKSIM* Object(IEnumKSIM* enumerator) { return static_cast<CovpEnumKSIM*>(enumerator); }

// Names delivered by one Next(count) call, with its status and count.
struct Batch {
  HRESULT status;
  uint32_t fetched;
  std::vector<WideString> names;
};
Batch NextBatch(IEnumKSIM* enumerator, uint32_t count) {
  // At least one record is allocated, so that Next gets a real array even for a count of 0. The
  // null array is tested separately.
  std::vector<CKSIM> records(count ? count : 1);
  Batch batch{E_FAIL, 0xDEAD, {}};
  batch.status = enumerator->Next(count, records.data(), &batch.fetched);
  // The second bound matters when Next leaves `fetched` unwritten: it would still be 0xDEAD, and
  // the loop would run past the records.
  for (uint32_t i = 0; i < batch.fetched && i < count; ++i)
    batch.names.push_back(NameOf(records[i]));
  return batch;
}

TEST(EnumKSIM, NextDeliversCopiesInBatchesAndReportsShortReads) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(3);
  Batch none = NextBatch(e.p, 0);
  EXPECT_EQ(none.status, S_OK);
  EXPECT_EQ(none.fetched, 0u);
  // A count of 0 needs no array.
  uint32_t fetched = 7;
  EXPECT_EQ(e->Next(0, nullptr, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Next(0, nullptr, nullptr), S_OK);

  // Three records read two at a time give 2 with S_OK, then 1 with S_FALSE, then 0 with S_FALSE.
  // S_FALSE means fewer than asked for, not that nothing was delivered.
  Batch first = NextBatch(e.p, 2);
  EXPECT_EQ(first.status, S_OK);
  EXPECT_EQ(first.fetched, 2u);
  EXPECT_EQ(first.names, (std::vector<WideString>{WSTR("GPIB0"), WSTR("GPIB1")}));
  Batch second = NextBatch(e.p, 2);
  EXPECT_EQ(second.status, S_FALSE);
  EXPECT_EQ(second.fetched, 1u);
  EXPECT_EQ(second.names, (std::vector<WideString>{WSTR("GPIB2")}));
  Batch after = NextBatch(e.p, 1);
  EXPECT_EQ(after.status, S_FALSE);
  EXPECT_EQ(after.fetched, 0u);

  // The same answers without a fetched pointer.
  EXPECT_EQ(e->Reset(), S_OK);
  CKSIM records[3];
  EXPECT_EQ(e->Next(2, records, nullptr), S_OK);
  // Only one record is left, so only records[0] is rewritten. Without a fetched pointer the caller
  // has just S_FALSE to tell it that records[1] is left over from the call before.
  EXPECT_EQ(e->Next(2, records, nullptr), S_FALSE);
  EXPECT_EQ(NameOf(records[0]), WSTR("GPIB2"));
  EXPECT_EQ(NameOf(records[1]), WSTR("GPIB1")) << "left as the first call delivered it";
  EXPECT_EQ(e->Next(1, records, nullptr), S_FALSE);
}

TEST(EnumKSIM, NextReplacesWhatTheCallersRecordsHeld) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(1);
  CKSIM record = MakeItem(WSTR("held"), 5);
  // Board items have no extra block, so this one must be gone after Next; a copy that only
  // overwrote the name would leave it behind.
  GiveExtra(record, 2, 0);
  ASSERT_EQ(e->Next(1, &record, nullptr), S_OK);
  EXPECT_EQ(NameOf(record), WSTR("GPIB0"));
  EXPECT_EQ(record.extra, nullptr);
  EXPECT_NE(record.name, Object(e.p)->first->name) << "a copy, not the enumerator's own";
}

TEST(EnumKSIM, EmptyAndUnfilledEnumerators) {
  InterfaceHolder<IEnumKSIM> empty = MakeEnumerator(0);
  // This object never gets Init. It must behave like an enumerator over an empty vector, without
  // touching a vector it does not have.
  CKSComObject<CovpEnumKSIM>* unfilled = MakeObject<CovpEnumKSIM>();
  ASSERT_NE(unfilled, nullptr);
  InterfaceHolder<IEnumKSIM> blank = InterfaceHolder<IEnumKSIM>::Attach(unfilled);
  for (IEnumKSIM* e : {empty.p, blank.p}) {
    Batch batch = NextBatch(e, 1);
    EXPECT_EQ(batch.status, S_FALSE);
    EXPECT_EQ(batch.fetched, 0u);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    EXPECT_EQ(e->Skip(0), S_OK);
    EXPECT_EQ(e->Reset(), S_OK);
  }
}

TEST(EnumKSIM, SkipAndReset) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(3);
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(NextBatch(e.p, 1).names, std::vector<WideString>{WSTR("GPIB1")});
  EXPECT_EQ(e->Reset(), S_OK);
  // Skipping 5 of 3 stops at the end instead of running past it, and reports S_FALSE. Skipping 0
  // from there is still S_OK, since nothing was asked for that could be missing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(Object(e.p)->current, Object(e.p)->last);
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(NextBatch(e.p, 1).names, std::vector<WideString>{WSTR("GPIB0")});
}

TEST(EnumKSIM, CloneStartsAtTheFirstRecordAndKeepsItsOwnPosition) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(3);
  // The original is moved to its third record first, so a clone that took over the position would
  // deliver "GPIB2" instead of "GPIB0".
  ASSERT_EQ(NextBatch(e.p, 2).fetched, 2u);
  InterfaceHolder<IEnumKSIM> clone;
  ASSERT_EQ(e->Clone(clone.put()), S_OK);
  ASSERT_NE(clone.p, nullptr);
  EXPECT_NE(clone.p, e.p);
  EXPECT_EQ(Object(clone.p)->refCount, 1) << "one reference, the caller's";
  // Both enumerators point at the same vector, so only one of them may free it.
  EXPECT_FALSE(Object(clone.p)->ownsItems);
  EXPECT_EQ(Object(clone.p)->items, Object(e.p)->items);
  EXPECT_EQ(NextBatch(clone.p, 1).names, std::vector<WideString>{WSTR("GPIB0")});
  EXPECT_EQ(NextBatch(e.p, 1).names, std::vector<WideString>{WSTR("GPIB2")});
  EXPECT_EQ(NextBatch(clone.p, 1).names, std::vector<WideString>{WSTR("GPIB1")});
}

TEST(EnumKSIM, ClonesKeepTheVectorAliveAndItIsFreedOnceWithTheLast) {
  // The count covers the module's allocator. Record names come from SysAllocString and are not in
  // it, which is why three named items add no blocks of their own below.
  const long baseline = kspaluLiveBlocks();
  InterfaceHolder<IEnumKSIM> origin = MakeEnumerator(3);
  InterfaceHolder<IEnumKSIM> clone;
  ASSERT_EQ(origin->Clone(clone.put()), S_OK);
  InterfaceHolder<IEnumKSIM> grandchild;
  ASSERT_EQ(clone->Clone(grandchild.put()), S_OK);
  EXPECT_EQ(Object(grandchild.p)->owner.p, static_cast<IUnknown*>(clone.p))
      << "a clone holds the enumerator it came from";
  // Three objects, the vector object and its storage.
  EXPECT_EQ(kspaluLiveBlocks(), baseline + 5);

  // Dropping these two holders destroys nothing yet: the grandchild holds the clone, the clone
  // holds the origin, and the origin owns the vector. Releasing the grandchild later undoes the
  // chain in that order.
  origin.ReleaseAndClear();
  clone.ReleaseAndClear();
  EXPECT_EQ(kspaluLiveBlocks(), baseline + 5) << "the grandchild keeps both alive";
  CKSIM records[3];
  uint32_t fetched = 0;
  EXPECT_EQ(grandchild->Next(3, records, &fetched), S_OK);
  EXPECT_EQ(NameOf(records[2]), WSTR("GPIB2"));
  grandchild.ReleaseAndClear();
  EXPECT_EQ(kspaluLiveBlocks(), baseline);
}

TEST(EnumKSIM, NullOutPointersGiveEPointerAndWriteNothing) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(2);
  uint32_t fetched = 77;
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
  // A rejected argument leaves `fetched` alone, unlike a failed copy, which sets it to 0.
  EXPECT_EQ(fetched, 77u);
  EXPECT_EQ(Object(e.p)->current, Object(e.p)->first);
  const long blocks = kspaluLiveBlocks();
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
  EXPECT_EQ(kspaluLiveBlocks(), blocks) << "no clone made";
  EXPECT_EQ(Object(e.p)->refCount, 1);
}

TEST(EnumKSIM, InterfaceRequests) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(0);
  InterfaceHolder<IUnknown> unknown;
  unknown.QueryFrom(IID_IUnknown, e.p);
  EXPECT_EQ(static_cast<void*>(unknown.p), static_cast<void*>(e.p));
  InterfaceHolder<IEnumKSIM> again;
  again.QueryFrom(IID_IEnumKSIM, e.p);
  EXPECT_EQ(again.p, e.p);
  void* other = e.p;
  EXPECT_EQ(e->QueryInterface(IID_IpcConflict, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST(EnumKSIM, FailedCloneReportsItAndLeavesOutUntouched) {
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(2);
  IEnumKSIM* out = reinterpret_cast<IEnumKSIM*>(0x1234);
  {
    // Clone allocates its new object from the module's allocator, so failing the first allocation
    // there stops it before there is anything to hand out.
    ks::testing::FaultScope fault(Allocator::Module, 1, false);
    EXPECT_EQ(e->Clone(&out), E_OUTOFMEMORY);
  }
  EXPECT_EQ(out, reinterpret_cast<IEnumKSIM*>(0x1234));
  EXPECT_EQ(Object(e.p)->refCount, 1) << "the reference held during the call is gone";

  ks::testing::ForEachAllocationFault(Allocator::Module, [&](const ks::testing::FaultRun& run) {
    IEnumKSIM* clone = reinterpret_cast<IEnumKSIM*>(0x1234);
    const HRESULT status = e->Clone(&clone);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY);
      EXPECT_EQ(clone, reinterpret_cast<IEnumKSIM*>(0x1234)) << "out untouched";
    } else {
      ASSERT_EQ(status, S_OK);
      ASSERT_NE(clone, nullptr);
      EXPECT_EQ(clone->Skip(2), S_OK);
      // The clone holds a reference to `e`, so without this release the count checked below would
      // be 2.
      clone->Release();
    }
    EXPECT_EQ(Object(e.p)->refCount, 1);
  });
}

// A record that cannot be copied out: Next fails as a whole, nothing is
// delivered and the position stays where it was.
TEST(EnumKSIM, FailedCopyDeliversNothingAndKeepsThePosition) {
  ItemVector* items = MakeBoardItems(3);
  // Each block is seeded with its record's index, so record 0 holds bytes 0 to 15 and record 1
  // holds 1 to 16. A block delivered with the wrong record would show.
  for (CKSIM& item : *items) GiveExtra(item, 1, static_cast<uint8_t>(item.index));
#if defined(_WIN32) && !defined(_WIN64)
  (*items)[1].extraCount = 0x10000001u;  // too large to copy on this build
#endif
  // Built by hand rather than with MakeEnumerator because the test needs both the vector, to alter
  // a record, and the object, to read its position.
  CKSComObject<CovpEnumKSIM>* object = MakeObject<CovpEnumKSIM>();
  ASSERT_NE(object, nullptr);
  object->Init(items, true, nullptr);
  InterfaceHolder<IEnumKSIM> e = InterfaceHolder<IEnumKSIM>::Attach(object);

  auto check = [&](HRESULT status, const CKSIM* records, uint32_t fetched) {
    if (status == S_OK) {
      EXPECT_EQ(fetched, 3u);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].index, i);
    } else {
      EXPECT_EQ(status, E_OUTOFMEMORY);
      EXPECT_EQ(fetched, 0u);
      // Records copied before the failing one must be emptied again. When the second record fails,
      // the first has already been copied, yet the caller must receive neither.
      for (int i = 0; i < 3; ++i) ExpectEmpty(records[i]);
      EXPECT_EQ(object->current, object->first);
    }
  };
#if defined(_WIN32) && !defined(_WIN64)
  CKSIM records[3];
  uint32_t fetched = 9;
  const HRESULT status = e->Next(3, records, &fetched);
  EXPECT_EQ(status, E_OUTOFMEMORY);
  check(status, records, fetched);
  (*items)[1].extraCount = 1;
#endif
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    CKSIM records[3];
    uint32_t fetched = 9;
    const HRESULT status = e->Next(3, records, &fetched);
    // Whole records or none: a name that cannot be copied fails the batch
    // like any other copy.
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      check(status, records, fetched);
    } else {
      EXPECT_EQ(status, S_OK);
      EXPECT_EQ(fetched, 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].index, i);
        EXPECT_EQ(ExtraBytes(records[i]), ExtraBytes((*items)[i]));
        EXPECT_EQ(NameOf(records[i]), NameOf((*items)[i]));
      }
    }
    // A successful batch leaves the position at the end; going back to the first record lets a
    // further run ask for all three again.
    e->Reset();
  });
}

TEST(EnumKSIM, RawSlotsInTheirOrder) {
  typedef HRESULT(STDMETHODCALLTYPE * RawNext)(void*, uint32_t, CKSIM*, uint32_t*);
  typedef HRESULT(STDMETHODCALLTYPE * RawSkip)(void*, uint32_t);
  typedef HRESULT(STDMETHODCALLTYPE * RawClone)(void*, IEnumKSIM**);
  InterfaceHolder<IEnumKSIM> e = MakeEnumerator(3);
  void* p = e.p;
  EXPECT_EQ(raw::Slot<raw::Count>(p, 1)(p), 2u);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  void* unknown = nullptr;
  EXPECT_EQ(raw::Slot<raw::Query>(p, 0)(p, IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, p);
  // The request through slot 0 added a reference. `unknown` is the same object as `e`, so
  // releasing through `e` gives it back.
  e->Release();
  CKSIM record;
  uint32_t fetched = 0;
  EXPECT_EQ(raw::Slot<RawNext>(p, 3)(p, 1, &record, &fetched), S_OK);
  EXPECT_EQ(NameOf(record), WSTR("GPIB0"));
  // "GPIB0" has been read, so skipping one passes over "GPIB1" and the next read gives "GPIB2".
  EXPECT_EQ(raw::Slot<RawSkip>(p, 4)(p, 1), S_OK);
  EXPECT_EQ(raw::Slot<RawNext>(p, 3)(p, 1, &record, &fetched), S_OK);
  EXPECT_EQ(NameOf(record), WSTR("GPIB2"));
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 5)(p), S_OK);
  IEnumKSIM* clone = nullptr;
  EXPECT_EQ(raw::Slot<RawClone>(p, 6)(p, &clone), S_OK);
  ASSERT_NE(clone, nullptr);
  // Slot 2 is Release. The result 0 shows that the caller held the clone's only reference, so the
  // clone, and its hold on `e`, end here.
  EXPECT_EQ(raw::Slot<raw::Count>(clone, 2)(clone), 0u);
}

}  // namespace
