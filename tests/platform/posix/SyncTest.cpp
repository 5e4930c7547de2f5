// Critical sections: recursive for their owner, exclusive between threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The steps trace the hold count: two enters and a successful try make 3, two leaves bring it to
// 1, and the last leave frees the section.
TEST(CriticalSection, TheOwnerEntersAgainOthersWait) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section)) << "the owner may always enter";
  std::atomic<int> otherEntered{-1};
  // The try must come from another thread, since the owner's own would succeed. Joining first
  // makes the result ready to read.
  std::thread([&] { otherEntered = TryEnterCriticalSection(&section) ? 1 : 0; }).join();
  EXPECT_EQ(otherEntered.load(), 0) << "held three times, left none";
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread([&] { otherEntered = TryEnterCriticalSection(&section) ? 1 : 0; }).join();
  EXPECT_EQ(otherEntered.load(), 0) << "still held once";
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherEntered = TryEnterCriticalSection(&section) ? 1 : 0;
    // Only the thread that entered may leave, so a successful try is undone here, before the
    // section is deleted.
    if (otherEntered) LeaveCriticalSection(&section);
  }).join();
  EXPECT_EQ(otherEntered.load(), 1) << "free once left as often as entered";
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  long counter = 0;  // changed only inside the section
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&section);
        // Reading and writing in separate steps means that two threads inside at once could both
        // see 5 and both store 6, leaving the total below 16000.
        const long seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 2000);
  DeleteCriticalSection(&section);
}

}  // namespace
