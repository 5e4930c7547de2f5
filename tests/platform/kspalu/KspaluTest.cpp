/*
 * Drives the allocator through its C interface and reads its live-block count, its attempt count
 * and its armed failure. These carry over from call to call, so the counting tests compare with a
 * value read first, and blocks are freed and failures used up or disarmed before a test ends.
 */
#include <gtest/gtest.h>
#include <kspalu.h>

#include <cstring>

namespace {

// The step through int keeps the sign where long has 64 bits: the value is -2147024882, not
// 2147942414.
constexpr long kOutOfMemory = static_cast<long>(static_cast<int>(0x8007000Eu));

TEST(Kspalu, AnswersUsableBlocksAndCountsThem) {
  const long live = kspaluLiveBlocks();
  // Starts as neither result, so the 0 below shows that the call wrote it.
  long status = 12345;
  void* block = _memNewUsingCRT(235, 0, &status);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(status, 0);
  std::memset(block, 0xAB, 235);
  void* empty = _memNewUsingCRT(0, 0, nullptr);
  EXPECT_NE(empty, nullptr) << "a zero-size request still answers a block";
  EXPECT_EQ(kspaluLiveBlocks(), live + 2);
  _memDelete(block);
  _memDelete(empty);
  _memDelete(nullptr);
  EXPECT_EQ(kspaluLiveBlocks(), live);
}

TEST(Kspalu, FailsOnlyTheArmedAllocation) {
  // Counted from here: the first request passes, the second fails, the third passes again.
  kspaluFailAllocation(2, 0);
  long status = 0;
  void* first = _memNewUsingCRT(8, 0, &status);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(_memNewUsingCRT(8, 0, &status), nullptr);
  EXPECT_EQ(status, kOutOfMemory);
  void* third = _memNewUsingCRT(8, 0, &status);
  EXPECT_NE(third, nullptr) << "a one-shot failure disarms itself";
  _memDelete(first);
  _memDelete(third);
}

TEST(Kspalu, PersistentFailureHoldsUntilDisarmed) {
  kspaluFailAllocation(1, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(_memNewUsingCRT(8, 0, nullptr), nullptr);
  // Without this, later tests in the process would get null too.
  kspaluFailAllocation(0, 0);
  void* block = _memNewUsingCRT(8, 0, nullptr);
  EXPECT_NE(block, nullptr);
  _memDelete(block);
}

TEST(Kspalu, CountsEveryAttempt) {
  // The refused attempt counts as well: one failed and one served make 2.
  const unsigned long before = kspaluAllocationCount();
  kspaluFailAllocation(1, 0);
  EXPECT_EQ(_memNewUsingCRT(8, 0, nullptr), nullptr);
  void* block = _memNewUsingCRT(8, 0, nullptr);
  EXPECT_EQ(kspaluAllocationCount() - before, 2u);
  _memDelete(block);
}

}  // namespace
