/*
 * Checks the wrappers around task memory and BSTRs: which of them answer failure with null and
 * which throw, and what they do with null pointers and zero sizes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AllocationFaults.h"
#include "support/TaskMemory.h"
#include "support/WideText.h"

using namespace ks::tvk;

namespace {

TEST(TaskMemory, WrappersFollowTheirNullRules) {
  // A request too large to be met has to give null here, not an exception.
  EXPECT_EQ(TaskAllocOrNull(0xFFFFFFFFu), nullptr);
  void* block = TaskAllocOrThrow(16);
  ASSERT_NE(block, nullptr);
  block = TaskReallocOrThrow(block, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(TaskReallocOrThrow(block, 0), nullptr) << "a zero size frees, without throwing";
  TaskFreeIfPresent(nullptr);
  TaskFree(TaskAllocOrNull(8));
}

TEST(TaskMemory, ExhaustedTaskMemoryThrowsBadAllocation) {
  if (!ks::testing::CanInject(ks::testing::Allocator::Task)) GTEST_SKIP();
  void* block = TaskAllocOrThrow(4);
  std::memcpy(block, "kept", 4);
  // Lives to the end of the test, so the three later requests fail as well. The block was
  // allocated before it and can still be freed.
  ks::testing::FaultScope fault(ks::testing::Allocator::Task, 1, true);
  try {
    TaskAllocOrThrow(8);
    ADD_FAILURE();
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  EXPECT_THROW(TaskReallocOrThrow(block, 8), std::bad_alloc);
  EXPECT_EQ(std::memcmp(block, "kept", 4), 0) << "the block survives a failed reallocation";
  EXPECT_EQ(TaskAllocOrNull(8), nullptr);
  TaskFree(block);
}

TEST(Bstr, WrappersCopyMeasureAndFree) {
  BSTR text = BstrAlloc(WSTR("GPIB3"));
  EXPECT_EQ(BstrLen(text), 5u);
  EXPECT_EQ(WideString(text), WideString(WSTR("GPIB3")));
  BstrFreeHeld(&text);
  // A null BSTR counts as empty text, and copying null gives null.
  EXPECT_EQ(BstrLen(nullptr), 0u);
  EXPECT_EQ(BstrAlloc(nullptr), nullptr);
}

}  // namespace
