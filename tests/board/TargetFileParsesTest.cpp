// Loading and saving a template file of many boards reads the file once,
// not once per board: the driver's library keeps what it read.
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <cstdint>
#include <string>

#include "TargetFixtures.h"
#include "board/cGpibTarget.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

using ks::testing::PatternedBoard;
using ks::testing::SameBytes;

// Dates the file at `path` an hour ago, as a file written long before it
// is read.
void DateLongAgo(const std::string& path) {
#if defined(_WIN32)
  // FILETIME counts steps of 100 nanoseconds, 10,000,000 to the second. Its two 32-bit halves are
  // joined before subtracting so that a borrow from the low half carries into the high one.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                         uint64_t{3600} * 10000000u;
  const FILETIME dated = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The null pointers leave the creation and access times as they are; only the last write time
  // moves.
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &dated));
  CloseHandle(file);
#else
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT keeps the access time, so only the second entry, the modification time, is changed.
  times[0].tv_nsec = UTIME_OMIT;
  clock_gettime(CLOCK_REALTIME, &times[1]);
  times[1].tv_sec -= 3600;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

using TargetFileParses = ks::testing::TargetTest;

// The parse counter runs on across calls, so each half of the test takes a reading first and
// checks the difference. Parses made by earlier tests or by the save do not count towards the
// load.
TEST_F(TargetFileParses, AHundredBoardsAreSavedAndLoadedWithOneParse) {
  const std::string path = FilePath("boards.tpl");
  cGpibTarget saved;
  for (int i = 0; i < kTargetCapacity; ++i) {
    // Number and seed both follow from i, so the same record can be rebuilt for the comparison
    // after loading instead of being kept.
    const BoardTemplate board = PatternedBoard(static_cast<uint8_t>(i), 300u + i);
    ASSERT_EQ(saved.AddBoard(&board), S_OK);
  }
  saved.kind = kTargetFile;
  saved.path = path.c_str();
  const unsigned long before = brivtelFileParses();
  ASSERT_EQ(saved.SaveBoards(), S_OK);
  EXPECT_EQ(brivtelFileParses() - before, 1u) << "saving: the empty file it starts from";

  DateLongAgo(path);
  cGpibTarget loaded;
  loaded.kind = kTargetFile;
  loaded.path = path.c_str();
  const unsigned long reads = brivtelFileParses();
  ASSERT_EQ(loaded.LoadBoards(), S_OK);
  EXPECT_EQ(brivtelFileParses() - reads, 1u) << "loading a hundred boards";
  ASSERT_EQ(loaded.count, kTargetCapacity);
  // Boards were added with rising numbers, so entry i must hold board i; a changed order fails
  // here as well as changed bytes.
  for (int i = 0; i < kTargetCapacity; ++i)
    EXPECT_TRUE(
        SameBytes(*loaded.entries[i].board, PatternedBoard(static_cast<uint8_t>(i), 300u + i)))
        << i;
}

}  // namespace
