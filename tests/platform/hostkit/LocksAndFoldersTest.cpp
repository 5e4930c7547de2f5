// Lock files, private folders and UTF-8 of the host side. A lock file is
// never reached through a link or taken when it is no regular file; two
// opens exclude each other and a waiter is told once that it waits. A
// private folder is the owner's only and goes with its object; the folders
// of dead runs go at the next run, those of live runs stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestFolders.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/LockFile.h"
#include "hostkit/PrivateFolder.h"
#include "hostkit/Statuses.h"
#include "hostkit/Utf8.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

HRESULT AcquireStatus(hostkit::LockFile& lock, unsigned long timeoutMs) {
  try {
    lock.Acquire(timeoutMs, "busy");
  } catch (const hostkit::Failure& failure) {
    return failure.Status();
  }
  return S_OK;
}

TEST(HostLocks, TwoOpensExcludeEachOtherAndAWaiterIsToldOnce) {
  TempFolder folder;
  hostkit::LockFile first(folder.Path() + "store.lock");
  first.Acquire(0, "busy");
  EXPECT_TRUE(first.Held());
  hostkit::LockFile second(folder.Path() + "store.lock");
  int told = 0;
  try {
    second.Acquire(1300, "the store is busy", [&] { ++told; });
    ADD_FAILURE() << "the second open took a held lock";
  } catch (const hostkit::Failure& failure) {
    EXPECT_EQ(failure.Status(), hostkit::kLockViolation);
    EXPECT_EQ(failure.Text(), "the store is busy");
  }
  EXPECT_EQ(told, 1);
  first.Release();
  EXPECT_EQ(AcquireStatus(second, 0), S_OK);
  EXPECT_TRUE(fs::exists(folder.Path() + "store.lock")) << "the lock file stays";
}

#if !defined(_WIN32)

TEST(HostLocks, ALockFileIsNeverALinkOrAnythingButARegularFile) {
  TempFolder folder;
  const std::string elsewhere = folder.Path() + "made-elsewhere";
  ASSERT_EQ(::symlink(elsewhere.c_str(), (folder.Path() + "link.lock").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder.Path() + "fifo.lock").c_str(), 0600), 0);
  folder.MakeFolder("folder.lock");
  for (const char* name : {"link.lock", "fifo.lock", "folder.lock"}) {
    SCOPED_TRACE(name);
    hostkit::LockFile lock(folder.Path() + name);
    EXPECT_EQ(AcquireStatus(lock, 0), hostkit::kBadFileType);
    EXPECT_FALSE(lock.Held());
  }
  EXPECT_FALSE(fs::exists(elsewhere)) << "no file was made where the link points";
}

TEST(HostFolders, APrivateFolderIsTheOwnersOnlyAndGoesWithItsObject) {
  TempFolder base;
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", base.Path().c_str(), 1);
  std::string path;
  {
    hostkit::PrivateFolder folder("orvale-");
    path = folder.Path();
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::ofstream(folder.File("scratch")) << "x";
    // A live run's folder stays; a dead run's (its lock free) goes, and so
    // does one left before its lock file was made... only when it has one.
    const std::string dead = base.MakeFolder("orvale-dead01");
    std::ofstream(dead + ".alive") << "";
    std::ofstream(dead + "left") << "x";
    const std::string unmarked = base.MakeFolder("orvale-nomark");
    const std::string otherPrefix = base.MakeFolder("other-dead02");
    std::ofstream(otherPrefix + ".alive") << "";
    // Left by runs that died while they made or removed their folders: an
    // unlocked marker that had not taken its name yet, an empty folder made
    // (or emptied) a while ago. One whose marker is still being made by a
    // live run stays: locked, or made just now and not locked yet (the
    // walk does not lock it either, which would fail its run's lock).
    const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    const std::string halfMarked = base.MakeFolder("orvale-half01");
    std::ofstream(halfMarked + ".alive-new") << "";
    ASSERT_EQ(::utimensat(AT_FDCWD, (halfMarked + ".alive-new").c_str(), longAgo, 0), 0);
    const std::string marking = base.MakeFolder("orvale-half02");
    std::ofstream(marking + ".alive-new") << "";
    const std::string emptied = base.MakeFolder("orvale-empty1");
    ASSERT_EQ(::utimensat(AT_FDCWD, emptied.c_str(), longAgo, 0), 0);
    const std::string making = base.MakeFolder("orvale-makin1");
    const int held = ::open((making + ".alive-new").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    hostkit::RemoveDeadPrivateFolders("orvale-");
    ::close(held);
    EXPECT_TRUE(fs::exists(folder.File("scratch")));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(unmarked));
    EXPECT_TRUE(fs::exists(otherPrefix));
    EXPECT_FALSE(fs::exists(halfMarked));
    EXPECT_TRUE(fs::exists(marking + ".alive-new"));
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_TRUE(fs::exists(making));
  }
  EXPECT_FALSE(fs::exists(path));
  if (previous)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

#endif

TEST(HostText, Utf8AndUtf16RoundTripAndMalformedTextIsReplaced) {
  const std::string text = "Bench \xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80";
  EXPECT_EQ(hostkit::Utf8FromUtf16(hostkit::Utf16FromUtf8(text)), text);
  EXPECT_TRUE(hostkit::IsValidUtf8(text));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x97"}) {
    EXPECT_FALSE(hostkit::IsValidUtf8(bad));
    EXPECT_EQ(hostkit::Utf16FromUtf8(bad).front(), static_cast<WCHAR>(0xFFFD));
  }
  const hostkit::Utf16 lone = {static_cast<WCHAR>(0xD800), static_cast<WCHAR>('a')};
  EXPECT_EQ(hostkit::Utf8FromUtf16(lone),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
}  // namespace ks::testing
