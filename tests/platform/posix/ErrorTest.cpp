// Thread error numbers and system message texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

TEST(LastError, BelongsToTheThread) {
  // The threads hand over through an atomic only: starting and joining a
  // thread are system calls, which may reset the error themselves.
  std::atomic<int> stage{0};
  // Starts at a value other than ERROR_FILE_NOT_FOUND, which is 2, so a thread that wrote nothing
  // would show.
  DWORD seenElsewhere = 1;
  std::thread other([&] {
    while (stage.load() != 1) {
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    seenElsewhere = GetLastError();
    stage.store(2);
  });
  // This thread sets its error first and lets the other set a different one before it reads its
  // own again. An error shared by both would come back as 2 instead of 5.
  SetLastError(ERROR_ACCESS_DENIED);
  stage.store(1);
  while (stage.load() != 2) {
  }
  // Read before the join, which may change it.
  const DWORD seenHere = GetLastError();
  other.join();
  EXPECT_EQ(seenElsewhere, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(seenHere, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(FormatMessage, SystemTextEndsWithALineEndInABufferForLocalFree) {
  for (DWORD number : {2u, 5u, 87u}) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
    // receives the text, hence the cast. The size then is only a minimum, so 0 will do.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, number, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // More than two characters, so there is text before the line end.
    ASSERT_GT(length, 2u) << number;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), length);
    EXPECT_STREQ(text + length - 2, "\r\n") << number;
    // LocalFree answers null when it has freed the block.
    EXPECT_EQ(LocalFree(text), nullptr);
  }
}

TEST(FormatMessage, UnknownNumberGivesNoText) {
  char* text = nullptr;
  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_FROM_SYSTEM,
                           nullptr, 0x2345678, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(Interlocked, CountsFromManyThreads) {
  LONG volatile count = 0;
  std::thread threads[8];
  for (auto& t : threads)
    t = std::thread([&] {
      // Each thread leaves 20000 - 10000 = 10000, so eight threads leave 80000. An update lost
      // between threads would make the sum differ.
      for (int i = 0; i < 20000; ++i) InterlockedIncrement(&count);
      for (int i = 0; i < 10000; ++i) InterlockedDecrement(&count);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 8 * 10000);
}

}  // namespace
