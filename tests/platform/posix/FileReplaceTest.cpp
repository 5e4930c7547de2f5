// File attributes, exclusive creation and replacing one file by another,
// as a save replaces a template file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "TestFolders.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#include <sys/stat.h>
#endif

namespace {

using ks::testing::TempFolder;

// Creates the file or empties an existing one. The ASSERT leaves this helper only: the failure is
// recorded, but the calling test goes on.
void Write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string Read(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<none>";
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// Gives each test its own folder and turns names into paths inside it. A test that makes a file
// read-only under a new name has to add that name to the destructor's list.
class FileReplace : public ::testing::Test {
 protected:
  // This body runs before the member `folder` is destroyed, so the files are writable again by the
  // time the folder is cleared. Names a test did not use make the call fail, which is ignored.
  ~FileReplace() override {
    // Read-only files would outlive the folder's removal on Windows.
    for (const char* name : {"a.txt", "b.txt", "new.txt"})
      SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Joins without a separator because the folder's path already ends with one.
  std::string Path(const std::string& name) const { return folder.Path() + name; }
  TempFolder folder;
};

TEST_F(FileReplace, AttributesTellFilesFoldersAndReadOnlyApart) {
  const std::string file = Path("a.txt");
  Write(file, "x");
  // Both bits are masked at once: an ordinary writable file has neither.
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY),
            0u);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  std::string folderPath = folder.Path();
  // Takes off the trailing separator, so that the folder itself is named.
  folderPath.pop_back();
  EXPECT_NE(GetFileAttributesA(folderPath.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // Cleared so that the error below comes from the call under test.
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA(Path("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetFileAttributesA(Path("missing.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
}

#if !defined(_WIN32)
TEST_F(FileReplace, ReadOnlyTakesEveryWritePermissionAndGivesTheOwnersBack) {
  const std::string file = Path("a.txt");
  Write(file, "x");
  // Starts with write permission for owner and group, set by chmod so that the umask has no say.
  // Read-only takes both, 0664 to 0444, and normal gives back the owner's alone, 0444 to 0644. The
  // group's is not restored.
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}
#endif

TEST_F(FileReplace, CreateNewNeverTouchesAnExistingFile) {
  const std::string file = Path("a.txt");
  HANDLE created = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  // CREATE_NEW has made the file by now; the handle is closed so that it can be filled by name.
  EXPECT_TRUE(CloseHandle(created));
  // Contents to lose: a second creation that emptied the file would show in the read below.
  Write(file, "kept");
  SetLastError(0);
  EXPECT_EQ(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(file), "kept");

  SetLastError(0);
  // A missing folder on the way gives ERROR_PATH_NOT_FOUND, where a missing file in an existing
  // folder gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateFileA(Path("no-folder/x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// The read-only attribute refuses writing whoever asks, root included, as
// on Windows. (Wine run by root lets root write such a file, so the refusal
// is checked on the layer only.)
TEST_F(FileReplace, AReadOnlyFileOpensForReadingOnly) {
  const std::string file = Path("a.txt");
  Write(file, "x");
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
#if !defined(_WIN32)
  SetLastError(0);
  // Asking for writing along with reading is enough to be refused, even though the file exists and
  // may be read.
  EXPECT_EQ(
      CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
#endif
  // The same file opens when reading is all that is asked, so the refusal comes from the access
  // wanted.
  HANDLE reading = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(reading));
  SetLastError(0);
  EXPECT_EQ(CreateFileA(Path("missing.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A read-only file is never replaced (checked on the layer only, for the
// reason above).
TEST_F(FileReplace, MoveReplacesOnlyWhenAskedAndNeverAReadOnlyFile) {
  const std::string from = Path("new.txt");
  const std::string to = Path("a.txt");
  Write(from, "new");
  Write(to, "old");
  SetLastError(0);
  // Without MOVEFILE_REPLACE_EXISTING a taken name refuses the move, and the target keeps its
  // contents.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(to), "old");

#if !defined(_WIN32)
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_READONLY));
  SetLastError(0);
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A refused replacement must leave both files whole: the old target, and the source that a
  // caller may want to move again.
  EXPECT_EQ(Read(to), "old");
  EXPECT_EQ(Read(from), "new");
  // The replacement below needs a writable target.
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL));
#endif

  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(to), "new");
  // The old name has to be gone, which a copy would not achieve.
  EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES) << "moved, not copied";

  // To a free name, with or without the flag.
  EXPECT_TRUE(MoveFileExA(to.c_str(), Path("b.txt").c_str(), 0));
  EXPECT_EQ(Read(Path("b.txt")), "new");
  SetLastError(0);
  // The source is checked although replacing is allowed; the target name is free by now, since its
  // file has moved to b.txt.
  EXPECT_FALSE(MoveFileExA(Path("missing.txt").c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

#if !defined(_WIN32)
// The directory search can be made to find nothing, as if a file appeared
// only after it.
TEST_F(FileReplace, TheSearchCanBeMadeToMissAFile) {
  const std::string file = Path("a.txt");
  Write(file, "x");
  // The count runs on through the process, so the test compares with its value here instead of
  // expecting a fixed number.
  const unsigned long before = KsPosixCallCount("FindFirstFileA");
  // Arms the next search only: the first call below misses the file, the second finds it.
  ASSERT_TRUE(KsPosixFailCall("FindFirstFileA", 1, 0));
  WIN32_FIND_DATAA found;
  SetLastError(0);
  EXPECT_EQ(FindFirstFileA(file.c_str(), &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE search = FindFirstFileA(file.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "only the armed call fails";
  FindClose(search);
  // The call made to fail is counted like the one that worked, hence two.
  EXPECT_EQ(KsPosixCallCount("FindFirstFileA"), before + 2);
}
#endif

}  // namespace
