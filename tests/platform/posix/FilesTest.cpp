// Directory search, file deletion and temporary files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// On success GetTempPathA answers the length without the terminator, so the text is built from
// exactly that many characters. The length must stay below the buffer size, since a larger answer
// would mean nothing was written.
std::string TempFolder() {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof folder);
  return std::string(folder, length);
}

// Windows ignores case in file names, so the tests compare names in lower case. The cast to
// unsigned char is needed because tolower is undefined for negative values.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True for a folder as well as a file, and for a pattern that matches something, since it rests on
// the directory search. A search that succeeded has to be closed.
bool Exists(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Creates or empties the file, then writes the bytes as they are; "wb" keeps line ends from being
// translated, so sizes stay exact.
void Write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(TempPath, AnswersTheFolderWithATrailingSeparatorOrTheSizeNeeded) {
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), kSeparator);
  char small[2] = {'x', 'x'};
  // A buffer too small gets the size needed with the terminator, one more than the length answered
  // on success.
  EXPECT_EQ(GetTempPathA(sizeof small, small), folder.size() + 1);
  EXPECT_EQ(small[0], 'x') << "nothing written into a buffer that is too small";
}

#if !defined(_WIN32)
TEST(TempPath, FollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may overwrite or free what getenv pointed at. After the loop `saved`
  // only tells whether the variable was set.
  const std::string restore = saved ? saved : "";
  struct Case {
    const char* tmpdir;
    const char* expected;
  };
  // A missing separator is added and an existing one is not doubled; an empty variable counts as
  // an unset one, and both give /tmp/. None of the folders has to exist.
  for (const Case& c : {Case{"/var/spool/x", "/var/spool/x/"}, Case{"/srv/t/", "/srv/t/"},
                        Case{"", "/tmp/"}, Case{nullptr, "/tmp/"}}) {
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir, 1);
    else
      unsetenv("TMPDIR");
    char folder[MAX_PATH];
    EXPECT_EQ(GetTempPathA(sizeof folder, folder), std::strlen(c.expected));
    EXPECT_STREQ(folder, c.expected);
  }
  // An unset variable is removed again, not left behind as an empty one.
  if (saved)
    setenv("TMPDIR", restore.c_str(), 1);
  else
    unsetenv("TMPDIR");
}
#endif

TEST(TempFileName, CreatesAUniqueEmptyFileNamedWithThePrefix) {
  const std::string folder = TempFolder();
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    char name[MAX_PATH];
    // The number 0 asks the call to pick a free name and create the file, which keeps the name
    // taken for the next round.
    const UINT unique = GetTempFileNameA(folder.c_str(), "gpib", 0, name);
    ASSERT_NE(unique, 0u);
    const std::string path(name);
    // Three characters of the prefix are used: "gpib" gives "gpi", so the comparison covers the
    // folder and three more.
    EXPECT_EQ(Lower(path.substr(0, folder.size() + 3)), Lower(folder + "gpi"));
    EXPECT_EQ(Lower(path.substr(path.size() - 4)), ".tmp");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(name, &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "created at once";
    EXPECT_EQ(found.nFileSizeLow, 0u);
    EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(FindClose(search));
#if !defined(_WIN32)
    struct stat info;
    ASSERT_EQ(stat(name, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only its owner may read or write it";
#endif
    // A set holds equal names once, so three entries at the end prove three different names.
    names.insert(path);
  }
  EXPECT_EQ(names.size(), 3u);
  for (const std::string& name : names) EXPECT_TRUE(DeleteFileA(name.c_str())) << name;
}

TEST(TempFileName, AGivenNumberComposesTheNameAndCreatesNothing) {
  const std::string folder = TempFolder();
  char name[MAX_PATH];
  // A number other than 0 is answered as it is and written into the name in hexadecimal: 0xAB12
  // after "gpi" gives gpiab12.tmp.
  EXPECT_EQ(GetTempFileNameA(folder.c_str(), "gpib", 0xAB12u, name), 0xAB12u);
  EXPECT_EQ(Lower(name), Lower(folder + "gpiab12.tmp"));
  EXPECT_FALSE(Exists(name));
}

TEST(FindFile, DescribesAFileAndReportsWhatIsMissing) {
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(TempFolder().c_str(), "fnd", 0, name), 0u);
  Write(name, "12345");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.nFileSizeLow, 5u);
  EXPECT_EQ(found.nFileSizeHigh, 0u);
  const std::string path(name);
  // The search reports the name alone, without its folder, so the part after the last separator is
  // compared.
  EXPECT_EQ(Lower(found.cFileName), Lower(path.substr(path.rfind(kSeparator) + 1)));
  // Written just now: after 2020 in 100-ns intervals since 1601.
  const uint64_t written = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                           found.ftLastWriteTime.dwLowDateTime;
  // From 1601 to the start of 2020 are 13222310400 seconds, times 10000000 intervals in each.
  EXPECT_GT(written, 132223104000000000ull);
  EXPECT_TRUE(FindClose(search));

  EXPECT_TRUE(DeleteFileA(name));
  // From here on the file is gone but its folder exists, which both calls report as
  // ERROR_FILE_NOT_FOUND.
  SetLastError(0);
  EXPECT_EQ(FindFirstFileA(name, &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(name));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Now the folder is missing too, and the error changes to ERROR_PATH_NOT_FOUND.
  const std::string inMissingFolder =
      TempFolder() + "no-such-folder-7f3a" + kSeparator + "file.txt";
  SetLastError(0);
  EXPECT_EQ(FindFirstFileA(inMissingFolder.c_str(), &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(inMissingFolder.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FindFile, WildcardsInTheLastComponentFindEveryMatch) {
  char unique[MAX_PATH];
  // The file made here reserves a unique base name, so that files of other runs do not match the
  // patterns. It has no "_" part after the base and matches neither pattern itself.
  ASSERT_NE(GetTempFileNameA(TempFolder().c_str(), "wld", 0, unique), 0u);
  const std::string base(unique);
  const std::string first = base + "_1.dat";
  const std::string second = base + "_22.dat";
  Write(first, "a");
  Write(second, "bb");
  // The order of matches is not fixed, so they are collected in a set.
  std::set<std::string> seen;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "_*.dat").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // Opening the search already delivers the first match, so it is taken before the next is asked
  // for.
  do {
    seen.insert(Lower(found.cFileName));
  } while (FindNextFileA(search, &found));
  // Tells a search that ran out from one that broke off; it is read before FindClose, which could
  // change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  const std::string leaf = Lower(base.substr(base.rfind(kSeparator) + 1));
  EXPECT_EQ(seen, (std::set<std::string>{leaf + "_1.dat", leaf + "_22.dat"}));

  // "?" stands for one character here: "_1.dat" matches and "_22.dat" does not, so there is no
  // second match.
  search = FindFirstFileA((base + "_?.dat").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Lower(found.cFileName), leaf + "_1.dat");
  EXPECT_FALSE(FindNextFileA(search, &found));
  FindClose(search);

  for (const std::string& path : {first, second, base}) EXPECT_TRUE(DeleteFileA(path.c_str()));
}

#if !defined(_WIN32)
TEST(FindFile, AFolderIsFoundButNotDeleted) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char pattern[] = "/tmp/ksfolderXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(search);
  // DeleteFileA removes files only; the refusal leaves the folder for rmdir below.
  EXPECT_FALSE(DeleteFileA(pattern));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  rmdir(pattern);
}
#endif

}  // namespace
