/*
 * Tests the size limit, growth rule, allocator use and failure behaviour of the module's vector,
 * mainly with item records, whose copies allocate memory of their own, and partly with plain
 * pointers. The growth rule is checked first as a calculation and then through real appends. A
 * reserve or append that throws must leave the existing elements in place and the vector usable,
 * while an append that loses only a name still succeeds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ItemFixtures.h"
#include "collections/ConflictChoiceEntry.h"
#include "collections/ModuleVector.h"

using namespace fixtures;
using ks::testing::Allocator;

namespace {

using PointerList = ModuleVector<ConflictChoiceEntry*>;

TEST(ItemVector, LargestSizeIsTheLargestByteCountOverTheElementSize) {
  EXPECT_EQ(ItemVector::max_size(), SIZE_MAX / sizeof(CKSIM));
  EXPECT_EQ(PointerList::max_size(), SIZE_MAX / sizeof(void*));
#if defined(_WIN32) && !defined(_WIN64)
  // 4294967295 / 52 is 82595524 with 47 bytes left over; for 4-byte pointers the quotient is
  // 1073741823.
  EXPECT_EQ(ItemVector::max_size(), 82595524u);
  EXPECT_EQ(PointerList::max_size(), 1073741823u);
#endif
}

template <typename Vector>
void ExpectTooLongLeavesItUnchanged(Vector& vector) {
  const size_t size = vector.size();
  const size_t capacity = vector.capacity();
  // Comparing the address as well as size and capacity shows that the storage was not replaced by
  // an equal block.
  const auto* data = vector.data();
  try {
    // One element over the limit no longer fits a byte count: with 52-byte records in 32 bits,
    // 82595525 * 52 wraps to 4. The length must therefore be rejected before it is multiplied.
    vector.reserve(Vector::max_size() + 1);
    ADD_FAILURE() << "no length_error";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector<T> too long");
  }
  EXPECT_EQ(vector.size(), size);
  EXPECT_EQ(vector.capacity(), capacity);
  EXPECT_EQ(vector.data(), data);
}

TEST(ItemVector, ReserveBeyondTheLargestSizeThrowsAndChangesNothing) {
  ItemVector items;
  items.reserve(4);
  items.push_back(MakeItem(WSTR("GPIB0"), 0));
  items.push_back(MakeItem(WSTR("GPIB1"), 1));
  ExpectTooLongLeavesItUnchanged(items);
  EXPECT_EQ(NameOf(items[1]), WSTR("GPIB1"));

  PointerList pointers;
  pointers.push_back(nullptr);
  ExpectTooLongLeavesItUnchanged(pointers);
}

TEST(ItemVector, GrowthAddsHalfTheCapacityOrWhatIsNeeded) {
  const size_t max = ItemVector::max_size();
  struct Case {
    size_t capacity, needed, expected;
  };
  // The result is capacity + capacity / 2, rounded down, or the needed size if that is larger.
  // Capacity 9 gives 9 + 4 = 13, while capacity 1 gives only 1 and so takes the needed 2. The last
  // case is a large sum that still fits: two thirds of the limit plus half of that.
  const Case cases[] = {
      {0, 1, 1},
      {1, 2, 2},
      {2, 3, 3},
      {3, 4, 4},
      {4, 5, 6},
      {6, 7, 9},
      {9, 10, 13},
      {100, 101, 150},
      {4, 20, 20},                   // more needed than the rule gives
      {max - 10, max - 9, max - 9},  // the sum would pass the largest size
      {(max / 3) * 2, (max / 3) * 2 + 1, (max / 3) * 2 + max / 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ItemVector::GrownCapacity(c.capacity, c.needed), c.expected)
        << c.capacity << " -> " << c.needed;
}

TEST(ItemVector, AppendingFollowsTheGrowthRuleAndKeepsEveryRecord) {
  ItemVector items;
  EXPECT_EQ(items.capacity(), 0u);
  EXPECT_EQ(items.data(), nullptr) << "an empty vector has no storage";
  std::vector<size_t> capacities;
  for (int i = 0; i < 10; ++i) {
    items.push_back(MakeItem(WSTR("GPIB"), i));
    capacities.push_back(items.capacity());
  }
  // Storage grows only when full: the fifth append takes 4 to 6, the seventh 6 to 9 and the tenth
  // 9 to 13.
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 3, 4, 6, 6, 9, 9, 9, 13}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(items[i].index, i);
    EXPECT_EQ(NameOf(items[i]), WSTR("GPIB"));
  }
  EXPECT_EQ(items.end() - items.begin(), 10);
}

TEST(ItemVector, ReserveReallocatesToExactlyWhatIsAsked) {
  ItemVector items;
  items.reserve(5);
  EXPECT_EQ(items.capacity(), 5u);
  // A request below the present capacity is ignored; reserve never shrinks the storage.
  items.reserve(3);
  EXPECT_EQ(items.capacity(), 5u);
  items.reserve(7);
  EXPECT_EQ(items.capacity(), 7u);
}

TEST(ItemVector, StorageAndTheVectorObjectComeFromTheModuleAllocator) {
  const long before = kspaluLiveBlocks();
  ItemVector* items = new ItemVector();
  EXPECT_EQ(kspaluLiveBlocks(), before + 1);
  items->reserve(2);
  EXPECT_EQ(kspaluLiveBlocks(), before + 2);
  // The append fits the reserved storage, so deleting the vector has two blocks to return: the
  // object and its storage.
  items->push_back(MakeItem(WSTR("GPIB0"), 0));
  delete items;
  EXPECT_EQ(kspaluLiveBlocks(), before);

  ks::testing::FaultScope fault(Allocator::Module, 1, false);
  EXPECT_EQ(new (std::nothrow) ItemVector(), nullptr);
}

TEST(ItemVector, AppendingAnElementOfTheVectorItselfWhileFull) {
  ItemVector items;
  items.push_back(MakeItem(WSTR("GPIB0"), 0));
  // The vector must be full here, or the append would not reallocate and the case would go
  // untested.
  ASSERT_EQ(items.size(), items.capacity());
  items.push_back(items[0]);  // the storage moves while the copy is made
  EXPECT_EQ(NameOf(items[1]), WSTR("GPIB0"));
  EXPECT_NE(items[1].name, items[0].name);
}

TEST(ItemVector, FailedAppendOrReserveLeavesTheVectorUnchanged) {
  CKSIM item = MakeItem(WSTR("GPIB9"), 9);
  GiveExtra(item, 2, 0);
  // Module failures hit the growing storage, Task failures the name and extra block of the record
  // being copied.
  for (Allocator allocator : {Allocator::Module, Allocator::Task}) {
    ItemVector items;
    items.push_back(MakeItem(WSTR("GPIB0"), 0));
    items.push_back(MakeItem(WSTR("GPIB1"), 1));
    ks::testing::ForEachAllocationFault(allocator, [&](const ks::testing::FaultRun& run) {
      // The size is read anew in each run because an append that loses only the name still adds a
      // record.
      const size_t size = items.size();
      bool thrown = false;
      try {
        items.push_back(item);
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      if (!run.Met()) {
        EXPECT_FALSE(thrown);
        ASSERT_EQ(items.size(), size + 1);
        EXPECT_EQ(items[size].index, 9);
        EXPECT_EQ(NameOf(items[size]), WSTR("GPIB9"));
        EXPECT_EQ(ExtraBytes(items[size]), ExtraBytes(item));
      } else if (thrown) {
        EXPECT_EQ(items.size(), size);
      } else {
        // Only the name could not be copied: the record arrives without it.
        ASSERT_EQ(items.size(), size + 1);
        EXPECT_EQ(items[size].name, nullptr);
        EXPECT_EQ(ExtraBytes(items[size]), ExtraBytes(item));
      }
      for (size_t i = 0; i < 2; ++i) EXPECT_EQ(items[i].index, static_cast<int32_t>(i));
    });
  }
  ItemVector items;
  items.push_back(MakeItem(WSTR("GPIB0"), 0));
  ks::testing::FaultScope fault(Allocator::Module, 1, false);
  EXPECT_THROW(items.reserve(10), std::bad_alloc);
  // The new storage is obtained before the old is given up, so a failed reserve keeps capacity 1
  // and the record in it.
  EXPECT_EQ(items.capacity(), 1u);
  EXPECT_EQ(NameOf(items[0]), WSTR("GPIB0"));
}

}  // namespace
