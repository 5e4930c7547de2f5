/*
 * Checks the strings that keep their text in task memory: how large their buffer is after
 * construction and assignment, when an assignment keeps the buffer, and what is left when memory
 * runs out. Capacity counts characters without the terminator, so a capacity of 10 stands for 11
 * bytes. The assignment tests start from WithCapacity, which relies on the exact sizing checked in
 * the first test.
 */
#include <gtest/gtest.h>

#include <string>

#include "AllocationFaults.h"
#include "support/TaskString.h"
#include "support/WideText.h"

using ks::testing::Allocator;
using ks::tvk::TaskString;
using ks::tvk::TaskWString;
using ks::tvk::WideString;

namespace {

// Gets the capacity by building the string from a text of just that length.
TaskString WithCapacity(size_t capacity) {
  TaskString s(std::string(capacity, 'x').c_str());
  EXPECT_EQ(s.capacity(), capacity);
  return s;
}

TEST(TaskString, ConstructionSizesTheBufferExactly) {
  const TaskString empty;
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty.capacity(), 0u);
  const TaskString fromNull(nullptr);
  EXPECT_STREQ(fromNull.c_str(), "");
  const TaskString text("GPIB0");
  EXPECT_EQ(text.length(), 5u);
  EXPECT_EQ(text.capacity(), 5u);
  const TaskString copy(text);
  // A copy needs a buffer of its own, as each string frees the one it holds.
  EXPECT_NE(copy.c_str(), text.c_str());
  EXPECT_STREQ(copy.c_str(), "GPIB0");
}

TEST(TaskString, AssignmentGrowsKeepsOrShrinks) {
  const struct {
    size_t capacity;
    size_t expectedCapacity;
    bool sameBuffer;
  } cases[] = {
      {30, 10, false},  // 2 x 10 < 30: shrinks to exactly 11 bytes
      {20, 20, true},   // 2 x 10 = 20 is not less than 20: kept
      {15, 15, true},
      {9, 10, false},  // too small: grows to exactly 11 bytes
  };
  const char* ten = "0123456789";
  for (const auto& c : cases) {
    TaskString s = WithCapacity(c.capacity);
    const char* before = s.c_str();
    s = ten;
    EXPECT_STREQ(s.c_str(), ten);
    EXPECT_EQ(s.length(), 10u);
    EXPECT_EQ(s.capacity(), c.expectedCapacity) << "from capacity " << c.capacity;
    // A changed address is not demanded in the other cases, because a reallocation may return the
    // same block.
    if (c.sameBuffer) {
      EXPECT_EQ(s.c_str(), before) << "from capacity " << c.capacity;
    }
  }
  TaskString target = WithCapacity(4);
  target = TaskString(ten);
  EXPECT_EQ(target.capacity(), 10u) << "assigning another TaskString follows the same rule";
}

TEST(TaskString, AssigningItselfOrItsOwnTailIsSafe) {
  TaskString s("abcdefghij");
  // Source and target are the same buffer here, so it must not be freed or overwritten before it
  // has been read.
  s = s;
  EXPECT_STREQ(s.c_str(), "abcdefghij");
  s = s.c_str();
  EXPECT_STREQ(s.c_str(), "abcdefghij");
  // The last three characters: the shrink reallocates the buffer they live in.
  s = s.c_str() + 7;
  // Three characters against a capacity of 10: 2 x 3 = 6 is less than 10, so the buffer shrinks to
  // 3. The text has to be saved or moved first.
  EXPECT_STREQ(s.c_str(), "hij");
  EXPECT_EQ(s.capacity(), 3u);
}

TEST(TaskString, WideAssignmentEndsWithCapacityEqualToLength) {
  TaskString s = WithCapacity(20);
  s = WSTR("GPIB12");
  EXPECT_STREQ(s.c_str(), "GPIB12");
  EXPECT_EQ(s.capacity(), 6u);
  // The cast selects the overload for wide text; null leaves an empty string with capacity 0.
  s = static_cast<const WCHAR*>(nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.capacity(), 0u);
}

TEST(TaskWString, BuildsFromNarrowText) {
  const TaskWString empty("");
  // Even an empty string has a buffer with a terminator, so c_str() can be read without a null
  // check.
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_EQ(empty.c_str()[0], 0);
  EXPECT_EQ(empty.length(), 0u);
  const TaskWString fromNull(nullptr);
  EXPECT_EQ(fromNull.length(), 0u);
  EXPECT_EQ(fromNull.c_str()[0], 0);
  const TaskWString text("C:\\boards.ini");
  EXPECT_EQ(WideString(text.c_str()), WideString(WSTR("C:\\boards.ini")));
  EXPECT_EQ(text.capacity(), text.length());
}

TEST(TaskString, FailedAssignmentKeepsThePreviousContent) {
  ks::testing::ForEachAllocationFault(Allocator::Task, [](const ks::testing::FaultRun& run) {
    bool thrown = false;
    try {
      TaskString s;  // its empty buffer may be what fails
      // The inner block checks the old content after a failed assignment and throws again, so the
      // outer one records the failure. If the construction of s fails, control goes straight to
      // the outer block.
      try {
        s = "a text longer than the empty buffer";
      } catch (const std::bad_alloc&) {
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_EQ(s.capacity(), 0u);
        throw;
      }
      EXPECT_STREQ(s.c_str(), "a text longer than the empty buffer");
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    // Ties the exception to the fault: a failure that was met but swallowed, or thrown without
    // cause, is caught here.
    EXPECT_EQ(thrown, run.Met());
  });
}

TEST(TaskString, FailedConstructionsLeaveNothingBehind) {
  // The leak check of every test sees conversion temporaries and task
  // buffers freed whatever allocation fails.
  for (Allocator allocator : {Allocator::Module, Allocator::Task}) {
    ks::testing::ForEachAllocationFault(allocator, [](const ks::testing::FaultRun& run) {
      bool thrown = false;
      try {
        // Goes from narrow to wide and back, so that a fault can strike in either conversion, with
        // or without an earlier buffer to release.
        TaskWString wide("GPIB0");
        TaskString narrow;
        narrow = wide.c_str();
        EXPECT_STREQ(narrow.c_str(), "GPIB0");
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, run.Met());
    });
  }
}

}  // namespace
