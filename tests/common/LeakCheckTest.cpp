// The shared test main's checks themselves: a leaked task block or BSTR is
// reported, freeing it clears the report, reallocations keep the count, and
// the task allocator's failures are really injected.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AllocationFaults.h"
#include "LeakCheck.h"
#include "TaskMemoryCounters.h"
#include "support/WideText.h"

namespace {

using ks::testing::Allocator;
using ks::testing::CountLiveBlocks;
using ks::testing::DescribeLeaks;
using ks::testing::LiveCounts;

const std::vector<std::string> kNothing;
const char kUncounted[] = "task memory and BSTRs go uncounted (under Wine: is OANOCACHE=1 set?)";

TEST(LeakCheck, ReportsALeakedTaskBlockOrBstrUntilItIsFreed) {
  struct Case {
    const char* what;
    std::function<void*()> allocate;
    std::function<void(void*)> free;
  };
  const Case cases[] = {
      {"task block", [] { return CoTaskMemAlloc(24); }, [](void* block) { CoTaskMemFree(block); }},
      {"BSTR", [] { return static_cast<void*>(SysAllocString(WSTR("GPIB0"))); },
       [](void* text) { SysFreeString(static_cast<BSTR>(text)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LiveCounts before = CountLiveBlocks();
    void* leaked = c.allocate();
    ASSERT_NE(leaked, nullptr);
    EXPECT_EQ(DescribeLeaks(before, CountLiveBlocks()),
              (std::vector<std::string>{"task memory and BSTRs: 1 blocks leaked"}));
    c.free(leaked);
    EXPECT_EQ(DescribeLeaks(before, CountLiveBlocks()), kNothing);
  }
}

// A grown block, a block that survived a failed reallocation, and a block
// reallocated to size 0 (which frees it) are each counted once.
TEST(LeakCheck, ReallocationsKeepTheCount) {
  ASSERT_TRUE(ks::testing::CanInjectTaskAllocations()) << kUncounted;
  const long before = ks::testing::LiveTaskAllocations();
  char* block = static_cast<char*>(CoTaskMemRealloc(nullptr, 4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "kept", 4);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before + 1);
  block = static_cast<char*>(CoTaskMemRealloc(block, 4000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before + 1);
  {
    ks::testing::FaultScope fault(Allocator::Task, 1, false);
    EXPECT_EQ(CoTaskMemRealloc(block, 8000), nullptr);
  }
  EXPECT_EQ(std::memcmp(block, "kept", 4), 0) << "the block survives";
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before + 1);
  block = static_cast<char*>(CoTaskMemRealloc(block, 16));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before + 1);
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before) << "a reallocation to size 0 frees";

  block = static_cast<char*>(CoTaskMemAlloc(8));
  ASSERT_NE(block, nullptr);
  {
    ks::testing::FaultScope fault(Allocator::Task, 1, false);
    EXPECT_EQ(CoTaskMemRealloc(block, 64), nullptr);
  }
  CoTaskMemFree(block);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), before)
      << "freeing a block whose reallocation failed counts";
}

// A string and a block made in turn: the loop fails each of the two
// allocations, once alone and once with every one after it.
TEST(LeakCheck, TaskFaultLoopInjectsIntoStringsAndBlocks) {
  ASSERT_TRUE(ks::testing::CanInjectTaskAllocations()) << kUncounted;
  std::vector<std::string> failed;
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    BSTR text = SysAllocString(WSTR("GPIB0"));
    void* block = text ? CoTaskMemAlloc(32) : nullptr;
    if (run.Met()) {
      EXPECT_EQ(text == nullptr, run.nth == 1) << run;
      EXPECT_EQ(block, nullptr) << run;
      failed.push_back(std::to_string(run.nth) + (run.persistent ? "+" : ""));
    } else {
      ASSERT_NE(text, nullptr) << run;
      EXPECT_EQ(SysStringLen(text), 5u);
      EXPECT_NE(block, nullptr) << run;
    }
    CoTaskMemFree(block);
    SysFreeString(text);
  });
  EXPECT_EQ(failed, (std::vector<std::string>{"1", "2", "1+", "2+"}));
}

// Threads that allocate and free at once leave the count where it was, and
// every attempt is counted.
TEST(LeakCheck, ConcurrentAllocationsAreCountedExactly) {
  ASSERT_TRUE(ks::testing::CanInjectTaskAllocations()) << kUncounted;
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  const long live = ks::testing::LiveTaskAllocations();
  const unsigned long attempts = ks::testing::TaskAllocationAttempts();
  std::atomic<int> ready{0};
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kRounds; ++i) {
        void* block = CoTaskMemAlloc(16 + i % 64);
        if (!block) ++missing;
        CoTaskMemFree(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(ks::testing::LiveTaskAllocations(), live);
  EXPECT_EQ(ks::testing::TaskAllocationAttempts() - attempts,
            static_cast<unsigned long>(kThreads * kRounds));
}

}  // namespace
