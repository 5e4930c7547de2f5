// The board table of a target: adding, sorting, finding and replacing
// boards, and what construction and destruction own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "AllocationFaults.h"
#include "TargetFixtures.h"
#include "board/cGpibTarget.h"

namespace {

using ks::testing::Allocator;
using ks::testing::ExpectConsistentTable;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;
using ks::testing::PatternedBoard;
using ks::testing::SameBytes;

using TargetTable = ks::testing::TargetTest;

// Construction has to prepare the whole fixed array, not just the part below count. The loop
// therefore runs over every entry and expects null pointers and a partner of -1 rather than 0.
TEST_F(TargetTable, ConstructionStartsEmpty) {
  cGpibTarget target;
  EXPECT_EQ(target.kind, kTargetNone);
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(target.name.get(), nullptr);
  EXPECT_STREQ(target.path.c_str(), "");
  EXPECT_FALSE(target.configuration);
  EXPECT_FALSE(target.streamProvider);
  for (const TargetEntry& entry : target.entries) {
    EXPECT_EQ(entry.item, nullptr);
    EXPECT_EQ(entry.partner, -1);
    EXPECT_EQ(entry.board, nullptr);
  }
}

TEST_F(TargetTable, AddBoardCopiesTheWholeRecordAndNamesItsItem) {
  cGpibTarget target;
  // The first argument is the board number. The second varies the rest of the record, so two
  // records with equal numbers can still be told apart byte by byte.
  const BoardTemplate first = PatternedBoard(7, 1);
  const BoardTemplate second = PatternedBoard(12, 2);
  ASSERT_EQ(target.AddBoard(&first), S_OK);
  ASSERT_EQ(target.AddBoard(&second), S_OK);
  ASSERT_EQ(target.count, 2);
  EXPECT_TRUE(SameBytes(*target.entries[0].board, first));
  EXPECT_TRUE(SameBytes(*target.entries[1].board, second));
  EXPECT_NE(target.entries[0].board, &first) << "a copy, not the caller's record";
  ExpectConsistentTable(target);
  EXPECT_EQ(target.entries[1].partner, -1) << "adding leaves the partner alone";
  EXPECT_TRUE(target.entries[1].item->classId == GUID{}) << "only the name and index are set";
}

// The table holds 100 boards; the 101st is refused and nothing is written
// beyond the table.
TEST_F(TargetTable, TheHundredAndFirstBoardIsRefused) {
  cGpibTarget target;
  // The numbers 0 to 99 all fit in the uint8_t and are all different, so entry i can later be
  // checked against a record built again from the same two arguments.
  for (int i = 0; i < kTargetCapacity; ++i) {
    const BoardTemplate record = PatternedBoard(static_cast<uint8_t>(i), i);
    ASSERT_EQ(target.AddBoard(&record), S_OK) << i;
  }
  const BoardTemplate extra = PatternedBoard(200, 999);
  EXPECT_EQ(target.AddBoard(&extra), E_FAIL);
  EXPECT_EQ(target.count, kTargetCapacity);
  EXPECT_TRUE(SameBytes(*target.entries[99].board, PatternedBoard(99, 99)));
  // No entry holds number 200, so this call has nothing to replace and must add. It therefore
  // meets the same full table as AddBoard and gives the same E_FAIL.
  EXPECT_EQ(target.AddOrReplaceBoard(200, &extra), E_FAIL);
  EXPECT_EQ(target.count, kTargetCapacity);
  ExpectConsistentTable(target);
}

// Records and items stay allocated beyond the count and are reused.
TEST_F(TargetTable, EntriesBeyondTheCountAreReused) {
  cGpibTarget target;
  const BoardTemplate a = PatternedBoard(1, 1);
  const BoardTemplate b = PatternedBoard(2, 2);
  ASSERT_EQ(target.AddBoard(&a), S_OK);
  BoardTemplate* record = target.entries[0].board;
  CKSIM* item = target.entries[0].item;
  // Setting the count by hand empties the table but frees nothing. Entry 0 keeps its record and
  // item, and the next add must write into those two blocks instead of putting new ones in their
  // place.
  target.count = 0;
  ASSERT_EQ(target.AddBoard(&b), S_OK);
  EXPECT_EQ(target.entries[0].board, record);
  EXPECT_EQ(target.entries[0].item, item);
  EXPECT_TRUE(SameBytes(*record, b));
  ExpectConsistentTable(target);
}

// Out of memory while adding: E_OUTOFMEMORY and no board added; otherwise
// the board is there. The module's allocator gives the record and the item,
// task memory the item's name.
TEST_F(TargetTable, AddBoardOutOfModuleMemory) {
  const BoardTemplate added = PatternedBoard(9, 9);
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    // The target is built inside the run so that each run starts with no record or item to reuse.
    // With a shared target, later adds could fill blocks that already exist and never ask the
    // module's allocator.
    cGpibTarget target;
    const HRESULT status = target.AddBoard(&added);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_EQ(target.count, 0);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      ASSERT_EQ(target.count, 1);
      EXPECT_TRUE(SameBytes(*target.entries[0].board, added));
      ExpectConsistentTable(target);
    }
  });
}

TEST_F(TargetTable, AddBoardOutOfTaskMemory) {
  cGpibTarget target;
  const BoardTemplate kept = PatternedBoard(3, 3);
  const BoardTemplate added = PatternedBoard(9, 9);
  ASSERT_EQ(target.AddBoard(&kept), S_OK);
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    // This target outlives the runs, and a run that succeeds leaves the count at 2. Going back to
    // 1 gives each run the same table with one kept board, and the add aims at entry 1 again.
    target.count = 1;
    const HRESULT status = target.AddBoard(&added);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_EQ(target.count, 1);
      EXPECT_TRUE(SameBytes(*target.entries[0].board, kept));
    } else {
      EXPECT_EQ(status, S_OK) << run;
      ASSERT_EQ(target.count, 2);
      EXPECT_TRUE(SameBytes(*target.entries[1].board, added));
    }
    // Consistency is required after a failed add as well, so the failure may not disturb the kept
    // board's item or its name.
    ExpectConsistentTable(target);
  });
}

// The answers are compared as exact values, -1, 0 and 1, not just by sign. Board numbers must
// count as unsigned: 255 read as a signed byte would be -1 and sort before 0, but the table
// expects high after low.
TEST(CompareTargetEntries, AnswersAConsistentOrder) {
  BoardTemplate records[3] = {PatternedBoard(0, 1), PatternedBoard(5, 2), PatternedBoard(255, 3)};
  // The items are null, so the comparison has to work from the records alone.
  TargetEntry low{nullptr, -1, &records[0]};
  TargetEntry middle{nullptr, -1, &records[1]};
  TargetEntry high{nullptr, -1, &records[2]};
  // The twin has the same number 5 but other contents, so the answer 0 in both directions shows
  // that only the number decides.
  BoardTemplate twin = PatternedBoard(5, 4);
  TargetEntry middleTwin{nullptr, -1, &twin};
  struct Case {
    const TargetEntry* left;
    const TargetEntry* right;
    int answer;
  };
  for (const Case& c : {Case{&low, &middle, -1}, Case{&middle, &low, 1},
                        Case{&middle, &middleTwin, 0}, Case{&middleTwin, &middle, 0},
                        Case{&middle, &middle, 0}, Case{&high, &low, 1}, Case{&low, &high, -1}}) {
    EXPECT_EQ(CompareTargetEntries(c.left, c.right), c.answer)
        << int{c.left->board->boardNumber} << " vs " << int{c.right->board->boardNumber};
  }
}

// Sorting moves each entry's item, partner and record together, puts the
// numbers in order (equal ones in any order) and renumbers the items.
TEST_F(TargetTable, SortMovesAllThreeFieldsTogether) {
  cGpibTarget target;
  // Ten numbers with repeats: 9 and 0 occur twice and 3 three times. In order they read 0, 0, 1,
  // 3, 3, 3, 7, 9, 9, 255. The different second argument keeps the records of equal numbers
  // distinct.
  const uint8_t numbers[] = {9, 3, 3, 0, 7, 3, 255, 1, 9, 0};
  for (unsigned i = 0; i < sizeof numbers; ++i) {
    const BoardTemplate record = PatternedBoard(numbers[i], 100 + i);
    ASSERT_EQ(target.AddBoard(&record), S_OK);
  }
  // Remembers, under each item's address, the partner, the record's address and a copy of the
  // record's bytes as they were before sorting. The item serves as the key because it identifies
  // an entry wherever it ends up.
  std::map<const CKSIM*, std::tuple<int32_t, const BoardTemplate*, BoardTemplate>> triples;
  for (int32_t i = 0; i < target.count; ++i) {
    // Each entry gets its own partner value, 40 to 49, so a partner left behind by the sort shows
    // up as a mismatch.
    target.entries[i].partner = 40 + i;
    triples[target.entries[i].item] = std::make_tuple(
        target.entries[i].partner, target.entries[i].board, *target.entries[i].board);
  }
  target.SortBoards();
  ASSERT_EQ(target.count, 10);
  ExpectConsistentTable(target);
  for (int32_t i = 0; i < target.count; ++i) {
    const auto found = triples.find(target.entries[i].item);
    ASSERT_NE(found, triples.end());
    EXPECT_EQ(std::get<0>(found->second), target.entries[i].partner) << "entry " << i;
    EXPECT_EQ(std::get<1>(found->second), target.entries[i].board) << "entry " << i;
    // The bytes must match the copy taken earlier, so a sort that kept the addresses in step but
    // rewrote a record's contents would fail here.
    EXPECT_TRUE(SameBytes(std::get<2>(found->second), *target.entries[i].board));
    // Erasing the match makes a second entry with the same item fail the lookup. Ten entries that
    // each find a different key prove that none was lost or doubled.
    triples.erase(found);
  }
}

// AddBoard appends without sorting, so the table reads 4, 2, 4 and the search for 4 has two
// candidates, at entries 0 and 2.
TEST_F(TargetTable, FindBoardCopiesTheFirstMatchOrLeavesTheRecordAlone) {
  cGpibTarget target;
  const BoardTemplate first = PatternedBoard(4, 1);
  const BoardTemplate other = PatternedBoard(2, 2);
  const BoardTemplate duplicate = PatternedBoard(4, 3);
  for (const BoardTemplate* record : {&first, &other, &duplicate})
    ASSERT_EQ(target.AddBoard(record), S_OK);

  // The out record starts with contents that no board has, so any write by the failed search for 5
  // would be visible.
  BoardTemplate out = PatternedBoard(77, 77);
  const BoardTemplate before = out;
  EXPECT_EQ(target.FindBoard(5, &out), E_FAIL);
  EXPECT_TRUE(SameBytes(out, before)) << "untouched";
  EXPECT_EQ(target.FindBoard(4, &out), S_OK);
  EXPECT_TRUE(SameBytes(out, first)) << "the first match wins";
  EXPECT_EQ(target.FindBoard(2, &out), S_OK);
  EXPECT_TRUE(SameBytes(out, other));
}

TEST_F(TargetTable, AddOrReplaceBoardReplacesOrAddsInOrder) {
  cGpibTarget target;
  for (uint8_t number : {1, 5, 9}) {
    const BoardTemplate record = PatternedBoard(number, number);
    ASSERT_EQ(target.AddOrReplaceBoard(number, &record), S_OK);
  }
  // Replacing number 5 must keep the entry's item, so its address is noted before the call.
  CKSIM* itemOfFive = target.entries[1].item;
  const BoardTemplate replacement = PatternedBoard(5, 55);
  ASSERT_EQ(target.AddOrReplaceBoard(5, &replacement), S_OK);
  EXPECT_EQ(target.count, 3);
  EXPECT_EQ(target.entries[1].item, itemOfFive);
  EXPECT_TRUE(SameBytes(*target.entries[1].board, replacement));

  // Number 3 is absent from 1, 5, 9, so the call adds it and must also restore the order. The new
  // board ends up at entry 1, not at the end.
  const BoardTemplate added = PatternedBoard(3, 33);
  ASSERT_EQ(target.AddOrReplaceBoard(3, &added), S_OK);
  EXPECT_EQ(ks::testing::BoardNumbers(target), (std::vector<int>{1, 3, 5, 9}));
  EXPECT_TRUE(SameBytes(*target.entries[1].board, added));
  ExpectConsistentTable(target);

  // A replacement of another number renames the item and keeps the order.
  const BoardTemplate moved = PatternedBoard(12, 12);
  // The first argument chooses the entry and the record brings its own number. Entry 1 of the list
  // 1, 3, 5, 9 is not meant: board 1 becomes 12, and sorting 12, 3, 5, 9 gives 3, 5, 9, 12.
  ASSERT_EQ(target.AddOrReplaceBoard(1, &moved), S_OK);
  EXPECT_EQ(ks::testing::BoardNumbers(target), (std::vector<int>{3, 5, 9, 12}));
  ExpectConsistentTable(target);
}

TEST_F(TargetTable, NullRecordsAreRefused) {
  cGpibTarget target;
  EXPECT_EQ(target.AddBoard(nullptr), E_POINTER);
  // The table is empty, so a search would end in E_FAIL. E_POINTER shows that the null check comes
  // before the search.
  EXPECT_EQ(target.FindBoard(0, nullptr), E_POINTER);
  EXPECT_EQ(target.AddOrReplaceBoard(0, nullptr), E_POINTER);
  EXPECT_EQ(target.count, 0);
}

TEST_F(TargetTable, TargetsLiveInTheModuleAllocator) {
  // The checks work with differences from this starting count, so blocks that are already alive do
  // not matter.
  const long before = kspaluLiveBlocks();
  cGpibTarget* target = new cGpibTarget;
  EXPECT_EQ(kspaluLiveBlocks(), before + 1);
  const BoardTemplate record = PatternedBoard(1, 1);
  ASSERT_EQ(target->AddBoard(&record), S_OK);
  // The item's name is a third allocation of the add, but it comes from task memory and so does
  // not appear in this count.
  EXPECT_EQ(kspaluLiveBlocks(), before + 3) << "the target, a record and an item";
  delete target;
  EXPECT_EQ(kspaluLiveBlocks(), before) << "destruction frees every record and item";
}

}  // namespace
