// The stand-in reads a template file once, not once per section: it keeps
// a copy of the files it used last while their stamp stays the same, sees
// every change anyone else makes, and keeps the copy right through its own
// writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BrivtelFixtures.h"
#include "board/BoardTemplate.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

namespace brivtel_test {
namespace {

// Dates the file at `path` `units` 100-ns units after a moment an hour
// before the test began, so that a test decides when it was last written.
void DateFile(const std::string& path, int64_t units = 0) {
#if defined(_WIN32)
  static const uint64_t base = [] {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
           uint64_t{3600} * 10000000u;
  }();
  const uint64_t ticks = base + static_cast<uint64_t>(units);
  const FILETIME dated = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &dated));
  CloseHandle(file);
#else
  static const int64_t base = [] {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<int64_t>(now.tv_sec) - 3600) * 10000000 + now.tv_nsec / 100;
  }();
  const int64_t ticks = base + units;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ticks / 10000000);
  times[1].tv_nsec = static_cast<long>(ticks % 10000000 * 100);
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

int BoardNumberIn(const std::string& path) {
  BoardTemplate record = Defaults();
  record.boardNumber = 0;
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 1) << path;
  return record.boardNumber;
}

// Files whose bytes are `text`, dated long ago, then changed behind the
// library's back: another time at the same size, another size at the
// same time, another file put in its place, and a write that lands while
// the clock that dates writes may not have moved on.
TEST_F(BrivtelTest, AFileChangedBehindTheLibrarysBackIsReadAnew) {
  const std::string path = PathOf("changing.tpl");
  ASSERT_TRUE(WriteBytes(path, "[gpib0]\r\nboardNumber = 11\r\n"));
  DateFile(path);
  unsigned long parses = brivtelFileParses();
  EXPECT_EQ(BoardNumberIn(path), 11);
  EXPECT_EQ(BoardNumberIn(path), 11);
  EXPECT_EQ(brivtelFileParses() - parses, 1u) << "read once while it stays the same";

  struct Change {
    const char* what;
    std::string text;
    int64_t date;
    int boardNumber;
  };
  const Change changes[] = {
      {"same size, another time", "[gpib0]\r\nboardNumber = 22\r\n", 10000000, 22},
      {"another size, the same time", "[gpib0]\r\nboardNumber = 3\r\n", 10000000, 3},
      {"a hundred nanoseconds later", "[gpib0]\r\nboardNumber = 4\r\n", 10000001, 4},
  };
  for (const Change& change : changes) {
    ASSERT_TRUE(WriteBytes(path, change.text));
    DateFile(path, change.date);
    parses = brivtelFileParses();
    EXPECT_EQ(BoardNumberIn(path), change.boardNumber) << change.what;
    EXPECT_EQ(brivtelFileParses() - parses, 1u) << change.what;
  }

  // Another file of the same size and time put in its place.
  const std::string other = PathOf("other.tpl");
  ASSERT_TRUE(WriteBytes(other, "[gpib0]\r\nboardNumber = 5\r\n"));
  DateFile(other, 10000001);
  ASSERT_TRUE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(BoardNumberIn(path), 5) << "another file under the name";

  // Written twice in a row, as fast as can be: whatever the clock that
  // dates writes says, the second one is seen.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(WriteBytes(path, "[gpib0]\r\nboardNumber = 6\r\n"));
    EXPECT_EQ(BoardNumberIn(path), 6);
    ASSERT_TRUE(WriteBytes(path, "[gpib0]\r\nboardNumber = 7\r\n"));
    EXPECT_EQ(BoardNumberIn(path), 7) << "round " << i;
  }
}

// What the library writes is what it reads: sections it wrote, and a file
// another library wrote in between.
TEST_F(BrivtelTest, ItsOwnWritesKeepTheCopyAndOthersAreSeen) {
  const std::string path = PathOf("written.tpl");
  const BoardTemplate one = RandomRecord(1);
  const BoardTemplate two = RandomRecord(2);
  ASSERT_NE(SetBoardTemplate("gpib0", &one, 0, path.c_str()), 0);
  const unsigned long parses = brivtelFileParses();
  ASSERT_NE(SetBoardTemplate("gpib1", &two, 0, path.c_str()), 0);
  BoardTemplate read = Defaults();
  ASSERT_NE(GetBoardTemplate("gpib1", &read, path.c_str()), 0);
  EXPECT_EQ(Dump(read), Dump(two));
  EXPECT_EQ(brivtelFileParses(), parses) << "its own writes need no reading";

  // Written by someone else right after, to the same size.
  std::string bytes = ReadBytes(path);
  const size_t at = bytes.find("[gpib1]");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 5] = '7';  // [gpib7]
  ASSERT_TRUE(WriteBytes(path, bytes));
  EXPECT_EQ(GetBoardTemplate("gpib1", &read, path.c_str()), 0);
  ASSERT_NE(GetBoardTemplate("gpib7", &read, path.c_str()), 0);
  EXPECT_EQ(Dump(read), Dump(two));
}

std::string SectionName(int i) { return "gpib" + std::to_string(i); }

// The text of `count` sections whose board numbers are `first` and up.
std::string Sections(int count, int first) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "[" + SectionName(i) + "]\r\nboardNumber = " + std::to_string(first + i) + "\r\n";
  return text;
}

int BoardNumberIn(const std::string& path, int section) {
  BoardTemplate record = Defaults();
  record.boardNumber = 0;
  EXPECT_EQ(GetBoardTemplate(SectionName(section).c_str(), &record, path.c_str()), 1) << path;
  return record.boardNumber;
}

// A file someone else wrote just now, whose stamp proves nothing yet, read
// section by section as a host and the module read a stream's file: it is
// read whole once, then each call finds the same bytes; a change of the
// same size within the same moment is still seen. A second file of the
// same bytes (the module's own temporary file of the stream) reads as
// itself when either changes. The library used to read and parse such a
// file whole at every call.
TEST_F(BrivtelTest, AFileWrittenJustNowIsReadWholeOnceAndStillSeenToChange) {
  constexpr int kSections = 60;  // numbers of three digits: every change keeps the size
  const std::string path = FileWith("stream.tpl", Sections(kSections, 100));
  unsigned long parses = brivtelFileParses();
  for (int i = 0; i < kSections; ++i) ASSERT_EQ(BoardNumberIn(path, i), 100 + i) << i;
  EXPECT_EQ(brivtelFileParses() - parses, 1u);

  const std::string copy = FileWith("gpib1234.tmp", Sections(kSections, 100));
  for (int i = 0; i < kSections; ++i) ASSERT_EQ(BoardNumberIn(copy, i), 100 + i) << i;
  ASSERT_TRUE(WriteBytes(path, Sections(kSections, 130)));
  parses = brivtelFileParses();
  for (int i = 0; i < kSections; i += 7) {
    EXPECT_EQ(BoardNumberIn(path, i), 130 + i) << i;
    EXPECT_EQ(BoardNumberIn(copy, i), 100 + i) << i;
  }
  EXPECT_EQ(brivtelFileParses() - parses, 1u) << "the changed file, once";
  ASSERT_TRUE(WriteBytes(copy, Sections(kSections, 160)));
  EXPECT_EQ(BoardNumberIn(copy, 5), 165);
  EXPECT_EQ(BoardNumberIn(path, 5), 135);
}

// A file someone else wrote just now is opened at every call only until
// the clock that dates writes has moved on past its times (one interval of
// the system's clock on Windows, 15.625 ms; 50 ms on Linux); from then on
// its path alone tells that it is unchanged (the first call looks once
// more), and a write of the same size is still seen.
TEST_F(BrivtelTest, AFileWrittenJustNowIsAskedByItsPathOnceTheClockMovedOn) {
#if defined(_WIN32)
  constexpr auto kPastTheClock = std::chrono::milliseconds(25);
#else
  constexpr auto kPastTheClock = std::chrono::milliseconds(60);
#endif
  constexpr int kSections = 20;
  const std::string path = FileWith("fresh.tpl", Sections(kSections, 100));
  for (int i = 0; i < kSections; ++i) ASSERT_EQ(BoardNumberIn(path, i), 100 + i) << i;

  std::this_thread::sleep_for(kPastTheClock);
  const unsigned long opens = brivtelFileOpens();
  for (int i = 0; i < kSections; ++i) ASSERT_EQ(BoardNumberIn(path, i), 100 + i) << i;
  EXPECT_LE(brivtelFileOpens() - opens, 1u) << "the clock moved on";
  ASSERT_TRUE(WriteBytes(path, Sections(kSections, 200)));
  EXPECT_EQ(BoardNumberIn(path, 7), 207) << "written again";
}

// A file that has stood unchanged for a while is read once, then found
// unchanged by its path alone, not opened again for each section; another
// file of the same size and write time put in its place is still seen, and
// so is a write to it.
TEST_F(BrivtelTest, AFileThatStoodUnchangedIsAskedByItsPathAlone) {
  constexpr int kSections = 30;
  const std::string path = FileWith("settled.tpl", Sections(kSections, 100));
  DateFile(path);
  // Its last change (the dating) falls behind the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const unsigned long opens = brivtelFileOpens();
  const unsigned long parses = brivtelFileParses();
  for (int i = 0; i < kSections; ++i) ASSERT_EQ(BoardNumberIn(path, i), 100 + i) << i;
  EXPECT_EQ(brivtelFileOpens() - opens, 1u);
  EXPECT_EQ(brivtelFileParses() - parses, 1u);

  const std::string other = FileWith("other.tpl", Sections(kSections, 150));
  DateFile(other);
  ASSERT_TRUE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(BoardNumberIn(path, 3), 153) << "another file under the name";
  ASSERT_TRUE(WriteBytes(path, Sections(kSections, 200)));
  EXPECT_EQ(BoardNumberIn(path, 4), 204) << "written in place";
}

// 2,000 sections, as a large import carries them: written one by one into
// a new file and read back one by one, the file is never parsed whole; a
// copy of it dated long ago, read section by section, is parsed once. The
// library used to parse the whole file for every section.
TEST_F(BrivtelTest, TwoThousandSectionsAreParsedOnceAtMost) {
  constexpr int kSections = 2000;
  const std::string path = PathOf("large.tpl");
  std::vector<BoardTemplate> records;
  for (int i = 0; i < kSections; ++i) records.push_back(RandomRecord(1000u + i));
  const unsigned long before = brivtelFileParses();
  for (int i = 0; i < kSections; ++i)
    ASSERT_NE(SetBoardTemplate(SectionName(i).c_str(), &records[i], 0, path.c_str()), 0) << i;
  EXPECT_EQ(brivtelFileParses() - before, 0u) << "writing";
  for (int i = 0; i < kSections; ++i) {
    BoardTemplate read = Defaults();
    ASSERT_NE(GetBoardTemplate(SectionName(i).c_str(), &read, path.c_str()), 0) << i;
    ASSERT_EQ(Dump(read), Dump(records[i])) << i;
  }
  EXPECT_EQ(brivtelFileParses() - before, 0u) << "reading back what it wrote";

  const std::string copy = FileWith("copy.tpl", ReadBytes(path));
  DateFile(copy);
  const unsigned long reads = brivtelFileParses();
  for (int i = kSections - 1; i >= 0; --i) {
    BoardTemplate read = Defaults();
    ASSERT_NE(GetBoardTemplate(SectionName(i).c_str(), &read, copy.c_str()), 0) << i;
    ASSERT_EQ(Dump(read), Dump(records[i])) << i;
  }
  EXPECT_EQ(brivtelFileParses() - reads, 1u) << "reading a file of 2,000 sections";

  // Replacing sections of it keeps the copy too.
  for (int i = 0; i < kSections; i += 97) {
    records[i] = RandomRecord(5000u + i);
    ASSERT_NE(SetBoardTemplate(SectionName(i).c_str(), &records[i], 0, copy.c_str()), 0) << i;
  }
  for (int i = 0; i < kSections; i += 7) {
    BoardTemplate read = Defaults();
    ASSERT_NE(GetBoardTemplate(SectionName(i).c_str(), &read, copy.c_str()), 0) << i;
    ASSERT_EQ(Dump(read), Dump(records[i])) << i;
  }
  EXPECT_EQ(brivtelFileParses() - reads, 1u) << "replacing and reading again";
}

// The rule of a write, written plainly over the whole text, as the library
// applied it before it kept copies: the first section of that name
// replaced and the others dropped, or the section appended on a line of
// its own.
std::string ModelWrite(const std::string& old, const std::string& name,
                       const std::string& section) {
  const auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  const auto lineEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  const size_t start = old.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string out = old.substr(0, start);
  bool replaced = false;
  bool skipping = false;
  for (size_t at = start; at < old.size();) {
    size_t end = at;
    while (end < old.size() && !lineEnd(old[end])) ++end;
    const size_t next = end < old.size() ? end + 1 : end;
    const std::string line = old.substr(at, end - at);
    const size_t open = line.find_first_not_of(" \t\v\f");
    const size_t close = line.find(']');
    if (open != std::string::npos && line[open] == '[' && close != std::string::npos) {
      std::string header = line.substr(open + 1, close - open - 1);
      header.erase(0, header.find_first_not_of(" \t\v\f\r"));
      header.erase(header.find_last_not_of(" \t\v\f\r") + 1);
      if (!header.empty()) {
        skipping = upper(header) == upper(name);
        if (skipping && !replaced) {
          out += section;
          replaced = true;
        }
      }
    }
    if (!skipping) out += old.substr(at, next - at);
    at = next;
  }
  if (!replaced) {
    if (out.size() > start && !lineEnd(out.back())) out += "\r\n";
    out += section;
  }
  return out;
}

// The section text the library writes for `record` under `name`: what it
// writes into a new file.
std::string SectionText(const std::string& folder, const std::string& name,
                        const BoardTemplate& record) {
  const std::string path = folder + "section.tpl";
  std::remove(path.c_str());
  EXPECT_NE(SetBoardTemplate(name.c_str(), &record, 0, path.c_str()), 0);
  const std::string text = ReadBytes(path);
  std::remove(path.c_str());
  return text;
}

// Many writes in a row, into a file that starts with text of its own
// (a byte-order mark, a section twice, a last line without line end):
// after each, the file holds what the plain rule gives, and every section
// reads as it does from a fresh copy.
TEST_F(BrivtelTest, WritesInARowGiveWhatThePlainRuleGives) {
  const std::string path =
      FileWith("row.tpl",
               "\xEF\xBB\xBF; head\r\n[Settings]\r\nmode = 2\r\n[gpib3]\nx = 1\n[GPIB3]\n"
               "y = 2\n[other]\r\nk = v\r\n; no line end");
  std::string expected = ReadBytes(path);
  std::mt19937 random(17);
  for (int step = 0; step < 150; ++step) {
    const std::string name = (random() % 3 == 0 ? "GPIB" : "gpib") + std::to_string(random() % 9);
    const BoardTemplate record = RandomRecord(static_cast<unsigned>(step));
    const std::string section = SectionText(Folder(), name, record);
    ASSERT_NE(SetBoardTemplate(name.c_str(), &record, 0, path.c_str()), 0) << step;
    expected = ModelWrite(expected, name, section);
    ASSERT_EQ(ReadBytes(path), expected) << "step " << step << ", " << name;
    if (step % 10 != 9) continue;
    const std::string fresh = FileWith("fresh.tpl", expected);
    DateFile(fresh, step);
    for (int n = 0; n < 9; ++n) {
      BoardTemplate kept = RandomRecord(99);
      BoardTemplate read = kept;
      const int found = GetBoardTemplate(SectionName(n).c_str(), &kept, path.c_str());
      EXPECT_EQ(GetBoardTemplate(SectionName(n).c_str(), &read, fresh.c_str()), found) << n;
      EXPECT_EQ(Dump(kept), Dump(read)) << "step " << step << ", section " << n;
    }
  }
}

// Threads that read and write sections of two files at once, each its own
// sections: every write lands and every read gives what its thread wrote
// last.
TEST_F(BrivtelTest, ThreadsShareTheCopiesSafely) {
  const std::string paths[] = {PathOf("a.tpl"), PathOf("b.tpl")};
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string& path = paths[(t + round) % 2];
        const std::string name = SectionName(t * 100 + round % 5);
        const BoardTemplate record = RandomRecord(static_cast<unsigned>(t * 1000 + round));
        if (!SetBoardTemplate(name.c_str(), &record, 0, path.c_str())) ++failures[t];
        BoardTemplate read = Defaults();
        if (!GetBoardTemplate(name.c_str(), &read, path.c_str()) || Dump(read) != Dump(record))
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(BrivtelExports, TheParseCounterIsExported) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA("brivtel.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(library, "brivtelFileParses")), nullptr);
  FreeLibrary(library);
#else
  void* library = dlopen("brivtel.dll", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(dlsym(library, "brivtelFileParses"), nullptr);
  dlclose(library);
#endif
}

}  // namespace
}  // namespace brivtel_test
