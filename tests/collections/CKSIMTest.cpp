/*
 * Checks how CKSIM behaves as a value that owns two blocks of task memory, a counted name and an
 * array of 16-byte extra elements. Copies must be deep, assignment must free what the destination
 * held, and moves must hand the blocks over. When the extra array cannot be copied, the copy
 * throws and the destination ends up empty, while a name that cannot be copied is silently left
 * null. Comparison uses the identifiers, the name and the index, and leaves cbSize and the extra
 * array out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "ItemFixtures.h"

using namespace fixtures;
using ks::testing::Allocator;

namespace {

TEST(CKSIM, EmptyRecordIs52ThenZeros) {
  CKSIM a;
  ExpectEmpty(a);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(a == CKSIM());
#if defined(_WIN32) && !defined(_WIN64)
  // The host reads the bytes: construction writes every one of them.
  alignas(CKSIM) unsigned char storage[sizeof(CKSIM)];
  // The filler is not zero, so any byte that construction leaves unwritten, padding included,
  // fails the comparison below.
  std::memset(storage, 0xCC, sizeof storage);
  CKSIM* record = new (storage) CKSIM();
  // Only the first byte is given and the rest become zero. That is also how a 32-bit cbSize of 52
  // lies in little-endian memory: 52, 0, 0, 0.
  unsigned char expected[52] = {52};
  EXPECT_EQ(std::memcmp(storage, expected, 52), 0);
  // Placement new has no matching delete, so the destructor is called by hand.
  record->~CKSIM();
#endif
}

TEST(CKSIM, CopyIsDeepAndSurvivesTheSource) {
  CKSIM source = MakeItem(WSTR("GPIB3"), 3);
  source.itemId = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  // An unusual size, so a copy that took it over would show 99 instead of its own 52.
  source.cbSize = 99;
  GiveExtra(source, 3, 0x40);
  const std::vector<uint8_t> bytes = ExtraBytes(source);

  CKSIM copy(source);
  EXPECT_EQ(copy.cbSize, 52u) << "cbSize is never copied";
  EXPECT_NE(copy.name, source.name);
  EXPECT_NE(copy.extra, source.extra);
  // Clearing frees the source's blocks before the copy is read. A copy that shared them would now
  // hold dangling pointers.
  source.Clear();
  EXPECT_EQ(source.cbSize, 52u);
  EXPECT_EQ(NameOf(copy), WSTR("GPIB3"));
  EXPECT_EQ(copy.index, 3);
  EXPECT_EQ(copy.classId, kGpibInterfaceClassId);
  EXPECT_EQ(copy.itemId.Data1, 0x11223344u);
  EXPECT_EQ(copy.itemId.Data4[7], 8);
  EXPECT_EQ(copy.extraCount, 3u);
  EXPECT_EQ(ExtraBytes(copy), bytes);
  // Three extra elements of 16 bytes each make 48 bytes.
  EXPECT_EQ(bytes.size(), 48u);

  CKSIM sized;
  sized.cbSize = 77;
  sized = copy;
  EXPECT_EQ(sized.cbSize, 77u) << "assignment leaves cbSize as it was";
  EXPECT_EQ(NameOf(sized), WSTR("GPIB3"));
}

TEST(CKSIM, NameCopyEndsAtTheFirstNulAndEmptyBecomesNull) {
  struct Case {
    const char* what;
    BSTR name;
    const WCHAR* expected;  // null: a null name
  };
  // As a counted string this has three units. The copy stops at the NUL and keeps just "A".
  const WCHAR embedded[] = {'A', 0, 'B'};
  Case cases[] = {
      {"null", nullptr, nullptr},
      {"length 0", SysAllocString(WSTR("")), nullptr},
      {"embedded NUL", SysAllocStringLen(embedded, 3), WSTR("A")},
      {"plain", SysAllocString(WSTR("GPIB0")), WSTR("GPIB0")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSIM source;
    source.name = c.name;
    CKSIM copy;
    // The destination starts with a name, so a null name afterwards shows that the old one was
    // replaced and not merely left unset.
    copy.name = SysAllocString(WSTR("old"));
    copy = source;
    if (c.expected) {
      EXPECT_EQ(NameOf(copy), c.expected);
    } else {
      EXPECT_EQ(copy.name, nullptr);
    }
  }
}

TEST(CKSIM, AssignmentFreesWhatTheDestinationHeld) {
  CKSIM destination = MakeItem(WSTR("held"), 1);
  GiveExtra(destination, 2, 0);
  CKSIM source = MakeItem(WSTR("new"), 2);
  GiveExtra(source, 1, 0x80);
  // At this point the two records hold four blocks, a name and an extra array each. The assignment
  // exchanges two of them for fresh copies, so the total stays the same.
  const long live = ks::testing::LiveTaskAllocations();
  destination = source;
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), live) << "two freed, two copied";
  EXPECT_EQ(NameOf(destination), WSTR("new"));
  EXPECT_EQ(ExtraBytes(destination), ExtraBytes(source));

  // Assigning an empty record frees the destination's two blocks and allocates none.
  destination = CKSIM();
  ExpectEmpty(destination);
#if !defined(_WIN32)
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), live - 2);
#endif
}

TEST(CKSIM, AssignmentFromItselfOrFromARecordSharingItsBlocksKeepsItIntact) {
  CKSIM record = MakeItem(WSTR("GPIB7"), 7);
  GiveExtra(record, 2, 0x10);
  const std::vector<uint8_t> bytes = ExtraBytes(record);
  CKSIM& alias = record;
  // Freeing the destination first would destroy the very name and extra array that are about to be
  // copied.
  record = alias;
  EXPECT_EQ(NameOf(record), WSTR("GPIB7"));
  EXPECT_EQ(ExtraBytes(record), bytes);

  // A shallow image of the record (as a host might hand back): the copy is
  // made before the shared blocks are freed.
  CKSIM image;
  std::memcpy(static_cast<void*>(&image), &record, sizeof(CKSIM));
  record = image;
  // The assignment has freed the shared blocks, so the image's destructor would free them a second
  // time if these pointers stayed.
  image.name = nullptr;  // the image never owned them
  image.extra = nullptr;
  EXPECT_EQ(NameOf(record), WSTR("GPIB7"));
  EXPECT_EQ(ExtraBytes(record), bytes);
  EXPECT_EQ(record.index, 7);
}

TEST(CKSIM, ExtraBlockThatCannotBeAllocatedLeavesTheDestinationEmpty) {
  CKSIM source = MakeItem(WSTR("GPIB1"), 1);
  // One real element backs the record. With the count raised to 0x10000001, the size is
  // 0x100000010 bytes, which cut to 32 bits is 0x10. Unchecked arithmetic would allocate 16 bytes
  // and then copy far past them.
  GiveExtra(source, 1, 0);
#if defined(_WIN32) && !defined(_WIN64)
  // extraCount x 16 does not fit in a 32-bit size: nothing may be copied
  // into a short block.
  source.extraCount = 0x10000001u;
#else
  ks::testing::FaultScope fault(Allocator::Task, 1, true);
#endif
  CKSIM destination = MakeItem(WSTR("held"), 5);
  try {
    destination = source;
    ADD_FAILURE() << "the copy reports the failure";
  } catch (const std::bad_alloc&) {
  }
  // The name "held" must be gone too: after the exception the destination has neither its old
  // contents nor half of the new ones.
  ExpectEmpty(destination);
}

TEST(CKSIM, CountedExtraWithoutABlockCopiesAsNoExtra) {
  CKSIM source = MakeItem(WSTR("GPIB4"), 4);
  // With a null block there is nothing to read, so the copy must drop the count along with it and
  // not pass on a 3 that has no array behind it.
  source.extraCount = 3;  // as a careless host might hand it in
  CKSIM destination;
  destination = source;
  EXPECT_EQ(destination.extra, nullptr);
  EXPECT_EQ(destination.extraCount, 0u);
  EXPECT_EQ(NameOf(destination), WSTR("GPIB4"));
  source.extraCount = 0;
}

TEST(CKSIM, CopyUnderEveryAllocationFailureIsCompleteOrEmpty) {
  CKSIM source = MakeItem(WSTR("GPIB2"), 2);
  GiveExtra(source, 4, 1);
  // A copy needs one block for the name and one for the extra array, and the two fail in different
  // ways. The branches below separate success, a thrown failure and a silently missing name.
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    CKSIM destination;
    bool thrown = false;
    try {
      destination = source;
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    if (!run.Met()) {
      EXPECT_FALSE(thrown);
      EXPECT_EQ(NameOf(destination), WSTR("GPIB2"));
      EXPECT_EQ(ExtraBytes(destination), ExtraBytes(source));
      EXPECT_EQ(destination.index, 2);
    } else if (thrown) {
      ExpectEmpty(destination);  // the extra block could not be copied
    } else {
      // A name that cannot be copied is left null, unreported.
      EXPECT_EQ(destination.name, nullptr);
      EXPECT_EQ(ExtraBytes(destination), ExtraBytes(source));
      EXPECT_EQ(destination.index, 2);
    }
  });
}

TEST(CKSIM, MoveTakesOverAndLeavesTheSourceEmpty) {
  CKSIM source = MakeItem(WSTR("GPIB4"), 4);
  GiveExtra(source, 1, 0);
  // The addresses are kept because equal addresses after the move prove that the blocks were
  // handed over and not copied.
  const BSTR name = source.name;
  const void* extra = source.extra;
  CKSIM moved(std::move(source));
  EXPECT_EQ(moved.name, name);
  EXPECT_EQ(moved.extra, extra);
  ExpectEmpty(source);
  CKSIM target = MakeItem(WSTR("held"), 1);
  target = std::move(moved);
  EXPECT_EQ(target.name, name);
  ExpectEmpty(moved);
}

// Orders: the sign of a.Compare(b), and of b.Compare(a) reversed.
TEST(CKSIM, ComparisonOrder) {
  // Each pair straddles the sign bit of its field. Read as signed, 0x80000000 would be negative
  // and come before 0x7FFFFFFF, so these pairs catch a signed comparison.
  const GUID low = {0x7FFFFFFF, 0, 0, {0}};
  const GUID high = {0x80000000u, 0, 0, {0}};
  const GUID data2Low = {1, 0x7FFF, 0, {0}};
  const GUID data2High = {1, 0x8000, 0, {0}};
  const GUID data3Low = {1, 1, 0x7FFF, {0}};
  const GUID data3High = {1, 1, 0x8000, {0}};
  const GUID data4Low = {1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0x7F}};
  const GUID data4High = {1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0x80}};
  const WCHAR highUnit[] = {'G', 0x8000, 0};
  const WCHAR lowUnit[] = {'G', 0x7FFF, 0};

  struct Side {
    GUID classId;
    GUID itemId;
    const WCHAR* name;  // null: no name; WSTR(""): a counted string of length 0
    int32_t index;
  };
  struct Case {
    const char* what;
    Side a, b;
    int expected;
  };
  const GUID c = kGpibInterfaceClassId;
  // The keys apply in the order classId, itemId, name, index. In the first row the later three all
  // point the other way, yet the lower classId gives -1. Names compare unit by unit and not as
  // numbers, so GPIB10 comes before GPIB2 because '1' is below '2'.
  const Case cases[] = {
      {"classId decides alone", {low, high, WSTR("Z"), 9}, {high, low, WSTR("A"), 0}, -1},
      {"Data1 is unsigned", {high, {}, nullptr, 0}, {low, {}, nullptr, 0}, 1},
      {"Data2 is unsigned", {data2Low, {}, nullptr, 0}, {data2High, {}, nullptr, 0}, -1},
      {"Data3 is unsigned", {data3Low, {}, nullptr, 0}, {data3High, {}, nullptr, 0}, -1},
      {"Data4 bytes are unsigned", {data4Low, {}, nullptr, 0}, {data4High, {}, nullptr, 0}, -1},
      {"itemId after classId", {c, high, WSTR("A"), 0}, {c, low, WSTR("Z"), 9}, 1},
      {"null name before a name", {c, {}, nullptr, 5}, {c, {}, WSTR("GPIB0"), 0}, -1},
      {"null and empty names are equal", {c, {}, nullptr, 0}, {c, {}, WSTR(""), 0}, 0},
      {"then the index decides", {c, {}, WSTR(""), 1}, {c, {}, nullptr, 2}, -1},
      {"GPIB10 after GPIB1", {c, {}, WSTR("GPIB10"), 0}, {c, {}, WSTR("GPIB1"), 0}, 1},
      {"GPIB10 before GPIB2", {c, {}, WSTR("GPIB10"), 0}, {c, {}, WSTR("GPIB2"), 0}, -1},
      {"units are unsigned", {c, {}, highUnit, 0}, {c, {}, lowUnit, 0}, 1},
      {"names before the index", {c, {}, WSTR("A"), 9}, {c, {}, WSTR("B"), 0}, -1},
      {"index -1 before 0", {c, {}, WSTR("GPIB0"), -1}, {c, {}, WSTR("GPIB0"), 0}, -1},
      {"equal", {c, {}, WSTR("GPIB0"), 3}, {c, {}, WSTR("GPIB0"), 3}, 0},
  };
  auto make = [](const Side& side) {
    CKSIM record;
    record.classId = side.classId;
    record.itemId = side.itemId;
    // An empty text still yields an allocated string of length 0, which is how the rows tell an
    // empty name from a null one.
    record.name = side.name ? SysAllocString(side.name) : nullptr;
    record.index = side.index;
    return record;
  };
  // Reduces the result to its sign, since the size of Compare's answer is not part of what is
  // checked.
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CKSIM a = make(k.a);
    CKSIM b = make(k.b);
    EXPECT_EQ(sign(a.Compare(b)), k.expected);
    EXPECT_EQ(sign(b.Compare(a)), -k.expected);
    EXPECT_EQ(a == b, k.expected == 0);
    EXPECT_EQ(a != b, k.expected != 0);
  }
}

TEST(CKSIM, ExtraAndSizeTakeNoPartInTheComparison) {
  CKSIM a = MakeItem(WSTR("GPIB0"), 0);
  CKSIM b = MakeItem(WSTR("GPIB0"), 0);
  GiveExtra(a, 2, 0);
  b.cbSize = 12;
  EXPECT_TRUE(a == b);
  CKSIM empty;
  // An extra array alone does not make a record count as filled, in line with its absence from the
  // comparison.
  GiveExtra(empty, 1, 0);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
