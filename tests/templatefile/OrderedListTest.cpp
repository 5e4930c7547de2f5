// The ordered list: its position conventions, growth and failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "AllocationFaults.h"
#include "templatefile/OrderedList.h"

namespace {

// Checks the ordered list on a list of ints created before each test and freed after it. Positions
// count from 1; 0 stands for the last element or the end, and -1 for the first. Insert passes the
// address of the list pointer because the elements lie right behind the header, so growing can
// move the whole block and leave an older copy of the pointer stale. Contents reads the list back
// for comparison after both successful and refused calls.
class OrderedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = OrderedList_Create(sizeof(int));
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override { OrderedList_Free(list); }

  std::vector<int> Contents() const {
    std::vector<int> out;
    for (size_t i = 1; i <= OrderedList_Count(list); ++i) {
      int value = 0;
      EXPECT_EQ(OrderedList_Get(list, static_cast<ptrdiff_t>(i), &value), 1);
      out.push_back(value);
    }
    return out;
  }

  int Insert(ptrdiff_t position, int value) {
    return OrderedList_Insert(&list, position, &value, 1);
  }

  OrderedList* list = nullptr;
};

TEST_F(OrderedListTest, InsertionPositions) {
  EXPECT_EQ(Insert(0, 1), 1);   // append
  EXPECT_EQ(Insert(2, 3), 1);   // count + 1: append
  EXPECT_EQ(Insert(-1, 0), 1);  // first
  EXPECT_EQ(Insert(3, 2), 1);   // before position 3
  EXPECT_EQ(Contents(), (std::vector<int>{0, 1, 2, 3}));
  // With four elements, position 5 would still append, so 6 is the first refused at the top and -2
  // the first refused below -1.
  for (ptrdiff_t refused : {6, 100, -2, -100}) EXPECT_EQ(Insert(refused, 9), 0) << refused;
  EXPECT_EQ(Contents(), (std::vector<int>{0, 1, 2, 3}));
  const int several[] = {7, 8};
  // Both values go in before position 2 in their own order: 0, then 7 and 8, then the old 1, 2, 3.
  EXPECT_EQ(OrderedList_Insert(&list, 2, several, 2), 1);
  EXPECT_EQ(Contents(), (std::vector<int>{0, 7, 8, 1, 2, 3}));
}

TEST_F(OrderedListTest, ReadingAndRemovingPositions) {
  for (int v : {10, 20, 30}) Insert(0, v);
  EXPECT_EQ(*static_cast<int*>(OrderedList_At(list, -1)), 10);
  EXPECT_EQ(*static_cast<int*>(OrderedList_At(list, 0)), 30);
  EXPECT_EQ(*static_cast<int*>(OrderedList_At(list, 2)), 20);
  for (ptrdiff_t none : {4, -2}) EXPECT_EQ(OrderedList_At(list, none), nullptr) << none;
  int out = 0;
  EXPECT_EQ(OrderedList_Get(list, 4, &out), 0);
  EXPECT_EQ(OrderedList_Remove(list, 2, &out), 1);
  EXPECT_EQ(out, 20);
  EXPECT_EQ(OrderedList_Remove(list, 0, &out), 1);
  EXPECT_EQ(out, 30);
  // A null output drops the removed value. This was the last element left, so the next removal
  // returns 0.
  EXPECT_EQ(OrderedList_Remove(list, -1, nullptr), 1);
  EXPECT_EQ(OrderedList_Count(list), 0u);
  EXPECT_EQ(OrderedList_Remove(list, -1, &out), 0);
  EXPECT_EQ(OrderedList_At(list, 0), nullptr) << "no last element in an empty list";
  EXPECT_EQ(OrderedList_Count(nullptr), 0u);
}

TEST_F(OrderedListTest, FullListGrowsByExactlyWhatIsInserted) {
  Insert(0, 1);
  EXPECT_EQ(list->capacity, 1u);
  const int three[] = {2, 3, 4};
  ASSERT_EQ(OrderedList_Insert(&list, 0, three, 3), 1);
  EXPECT_EQ(list->capacity, 4u);
  int out = 0;
  OrderedList_Remove(list, 1, &out);
  // Three elements remain in room for four, so this insertion needs no growth.
  Insert(0, 5);
  EXPECT_EQ(list->capacity, 4u) << "room left by a removal is reused";
}

TEST_F(OrderedListTest, InsertionWithoutMemoryLeavesTheListAsItWas) {
  Insert(0, 1);
  {
    // The failing allocation is the growth from 1 to 2. The inner block ends the fault, so the
    // same insertion succeeds further down.
    ks::testing::FaultScope failNext(ks::testing::Allocator::Template, 1, false);
    EXPECT_EQ(Insert(0, 2), 0);
  }
  EXPECT_EQ(Contents(), (std::vector<int>{1}));
  EXPECT_EQ(list->capacity, 1u);
  EXPECT_EQ(Insert(0, 2), 1);
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2}));
}

TEST_F(OrderedListTest, AppendingDoublesAFullListAndReserveMakesRoomAhead) {
  std::vector<size_t> capacities;
  for (int v = 1; v <= 9; ++v) {
    // Room grows at the 1st, 5th and 9th append, to 4, 8 and 16, whereas OrderedList_Insert adds
    // just what it needs.
    ASSERT_EQ(OrderedList_Append(&list, &v), 1);
    capacities.push_back(list->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(OrderedList_Reserve(&list, 10), 1) << "room enough already";
  EXPECT_EQ(list->capacity, 16u);
  ASSERT_EQ(OrderedList_Reserve(&list, 40), 1);
  EXPECT_EQ(list->capacity, 40u);
  EXPECT_EQ(*static_cast<int*>(OrderedList_At(list, 0)), 9);
  // Index 9, counted from 0, is the first slot after the nine stored values.
  for (size_t i = 9; i < 40; ++i)
    EXPECT_EQ(reinterpret_cast<int*>(list + 1)[i], 0) << "new room is zero-filled, " << i;
  EXPECT_EQ(OrderedList_Append(nullptr, capacities.data()), 0);
  EXPECT_EQ(OrderedList_Reserve(nullptr, 1), 0);
}

TEST_F(OrderedListTest, AppendingWithoutMemoryLeavesTheListAsItWas) {
  for (int v = 1; v <= 4; ++v) ASSERT_EQ(OrderedList_Append(&list, &v), 1);
  const int five = 5;
  {
    ks::testing::FaultScope failAll(ks::testing::Allocator::Template, 1, true);
    // The list holds 4 of 4, so even one more element needs memory.
    EXPECT_EQ(OrderedList_Append(&list, &five), 0);
    EXPECT_EQ(OrderedList_Reserve(&list, 100), 0);
  }
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list->capacity, 4u);
  ASSERT_EQ(OrderedList_Append(&list, &five), 1);
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(OrderedListTest, SortUsesTheComparison) {
  for (int v : {3, 1, 2}) Insert(0, v);
  OrderedList_Sort(list, [](const void* a, const void* b) {
    // Taking a from b reverses the order, so larger values come first; numbers this small cannot
    // overflow the subtraction.
    return *static_cast<const int*>(b) - *static_cast<const int*>(a);
  });
  EXPECT_EQ(Contents(), (std::vector<int>{3, 2, 1}));
}

}  // namespace
