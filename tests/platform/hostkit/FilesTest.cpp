// Whole files as the host reads and writes them. A write replaces the file
// whole or not at all, keeps what the user set on it (mode, group, owner
// when root writes), takes the umask when it makes one, never writes
// through a link or into anything but a regular file, and clears the
// temporary files that dead writers left without touching live or other
// users' ones. A write in its steps names its files only when told, and
// leaves nothing when it is not. Reading refuses what is no regular file at
// once.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestFolders.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"
#include "hostkit/TemporaryName.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The status of the Failure that `step` throws; S_OK when none.
template <typename Step>
HRESULT FailureOf(Step step, std::string* text = nullptr) {
  try {
    step();
  } catch (const hostkit::Failure& failure) {
    if (text) *text = failure.Text();
    return failure.Status();
  }
  return S_OK;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(folder)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostFiles, AFailureAtEachStepLeavesTheFileAsItWasAndNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.MakeFile("store.json", "old");
  for (const hostkit::WriteStep step :
       {hostkit::WriteStep::CreateTemporary, hostkit::WriteStep::Write, hostkit::WriteStep::Flush,
        hostkit::WriteStep::Close, hostkit::WriteStep::Rename}) {
    SCOPED_TRACE(hostkit::WriteStepName(step));
    hostkit::WriteOptions options;
    options.fault = [step](hostkit::WriteStep at) -> std::optional<HRESULT> {
      return at == step ? std::optional<HRESULT>(hostkit::kDiskFull) : std::nullopt;
    };
    std::string text;
    EXPECT_EQ(FailureOf([&] { hostkit::WriteFileAtomically(path, "new", options); }, &text),
              hostkit::kDiskFull);
    EXPECT_EQ(text.rfind(path + ": not written: " + hostkit::WriteStepName(step), 0), 0u) << text;
    EXPECT_EQ(Bytes(path), "old");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"store.json"});
  }
  hostkit::WriteFileAtomically(path, "new");
  EXPECT_EQ(Bytes(path), "new");
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"store.json"});
}

TEST(HostFiles, ANewFileNeverReplacesOne) {
  TempFolder folder;
  const std::string path = folder.MakeFile("backup.kce", "kept");
  hostkit::WriteOptions fresh;
  fresh.createNew = true;
  EXPECT_EQ(FailureOf([&] { hostkit::WriteFileAtomically(path, "other", fresh); }),
            hostkit::kFileExists);
  EXPECT_EQ(Bytes(path), "kept");
  hostkit::WriteFileAtomically(folder.Path() + "second.kce", "made", fresh);
  EXPECT_EQ(Bytes(folder.Path() + "second.kce"), "made");
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"backup.kce", "second.kce"}));
}

TEST(HostFiles, StagedFilesTakeTheirNamesOnlyWhenToldAndLeaveNothingOtherwise) {
  TempFolder folder;
  const std::string taken = folder.MakeFile("taken.kce", "kept");
  hostkit::WriteOptions fresh;
  fresh.createNew = true;
  {
    hostkit::StagedFile note(folder.Path() + "a.kce.info", "note", fresh);
    hostkit::StagedFile backup(folder.Path() + "a.kce", "backup", fresh);
    note.StartFlush();
    backup.Flush();
    EXPECT_FALSE(hostkit::PathExists(folder.Path() + "a.kce.info")) << "not named yet";
    EXPECT_FALSE(hostkit::PathExists(folder.Path() + "a.kce"));
    note.Name();
    backup.Name();
    hostkit::FlushFolderOf(folder.Path() + "a.kce");
  }
  EXPECT_EQ(Bytes(folder.Path() + "a.kce.info"), "note");
  EXPECT_EQ(Bytes(folder.Path() + "a.kce"), "backup");
  {
    // Staged and never named: its temporary file goes with it.
    hostkit::StagedFile dropped(folder.Path() + "b.kce", "dropped", fresh);
    dropped.Flush();
  }
  // A name taken when the file is named (after it was staged): refused,
  // the file there as it was, nothing left beside it.
  {
    hostkit::StagedFile late(folder.Path() + "c.kce", "late", fresh);
    folder.MakeFile("c.kce", "first");
    EXPECT_EQ(FailureOf([&] { late.Name(); }), hostkit::kFileExists);
  }
  EXPECT_EQ(Bytes(folder.Path() + "c.kce"), "first");
  // A name taken before: refused at once.
  EXPECT_EQ(FailureOf([&] { hostkit::StagedFile early(taken, "other", fresh); }),
            hostkit::kFileExists);
  EXPECT_EQ(Bytes(taken), "kept");
  EXPECT_EQ(Names(folder.Path()),
            (std::vector<std::string>{"a.kce", "a.kce.info", "c.kce", "taken.kce"}));
}

// A file of a private folder: written whole under its name at once; a name
// that is taken (a file, or natively a link) is refused and stays as it
// was, and nothing is written through it.
TEST(HostFiles, APrivateFileIsWrittenWholeAndNeverOverATakenName) {
  TempFolder folder;
  const std::string bytes(200000, 'x');
  hostkit::WriteNewPrivateFile(folder.Path() + "1-stream.tpl", bytes);
  EXPECT_EQ(Bytes(folder.Path() + "1-stream.tpl"), bytes);
  const std::string taken = folder.MakeFile("2-system.json", "kept");
  EXPECT_EQ(FailureOf([&] { hostkit::WriteNewPrivateFile(taken, "other"); }), hostkit::kFileExists);
  EXPECT_EQ(Bytes(taken), "kept");
#if !defined(_WIN32)
  hostkit::WriteNewPrivateFile(folder.Path() + "3-private.reg", "[k]", true);
  struct stat info;
  ASSERT_EQ(::stat((folder.Path() + "3-private.reg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const std::string target = folder.MakeFile("target", "untouched");
  ASSERT_EQ(::symlink(target.c_str(), (folder.Path() + "4-link").c_str()), 0);
  EXPECT_NE(FailureOf([&] { hostkit::WriteNewPrivateFile(folder.Path() + "4-link", "through"); }),
            S_OK);
  EXPECT_EQ(Bytes(target), "untouched");
  EXPECT_TRUE(hostkit::IsSymbolicLink(folder.Path() + "4-link"));
#endif
}

TEST(HostFiles, ReadingRefusesAFolderAndHonoursTheLimit) {
  TempFolder folder;
  const std::string sub = folder.MakeFolder("place.kce");
  EXPECT_EQ(FailureOf([&] { hostkit::ReadWholeFileIfThere(sub.substr(0, sub.size() - 1)); }),
            hostkit::kBadFileType);
  EXPECT_FALSE(hostkit::ReadWholeFileIfThere(folder.Path() + "missing"));
  EXPECT_EQ(FailureOf([&] { hostkit::ReadWholeFile(folder.Path() + "missing"); }),
            hostkit::kFileNotFound);
  const std::string path = folder.MakeFile("ten", "0123456789");
  EXPECT_EQ(*hostkit::ReadWholeFileIfThere(path, hostkit::ReadLimit{10, "a file"}), "0123456789");
  std::string text;
  EXPECT_EQ(FailureOf(
                [&] {
                  hostkit::ReadWholeFile(path, hostkit::ReadLimit{9, "a note"});
                },
                &text),
            hostkit::kFileTooLarge);
  EXPECT_EQ(text, path + ": larger than the 9 bytes a note may be");
}

#if !defined(_WIN32)

struct UmaskScope {
  explicit UmaskScope(mode_t mask) : previous(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous); }
  mode_t previous;
};

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(HostFiles, ANewFileTakesTheUmaskAndAPrivateOneIsTheOwnersOnly) {
  TempFolder folder;
  {
    UmaskScope mask(077);
    hostkit::WriteFileAtomically(folder.Path() + "strict", "x");
  }
  {
    UmaskScope mask(022);
    hostkit::WriteFileAtomically(folder.Path() + "usual", "x");
    hostkit::WriteOptions privately;
    privately.ownerOnly = true;
    hostkit::WriteFileAtomically(folder.Path() + "private", "x", privately);
  }
  EXPECT_EQ(ModeOf(folder.Path() + "strict"), 0600u);
  EXPECT_EQ(ModeOf(folder.Path() + "usual"), 0644u);
  EXPECT_EQ(ModeOf(folder.Path() + "private"), 0600u);
}

TEST(HostFiles, AReplacedFileKeepsItsModeGroupAndOwner) {
  TempFolder folder;
  const std::string path = folder.MakeFile("bench.tpl", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  const bool root = ::geteuid() == 0;
  const struct passwd* nobody = ::getpwnam("nobody");
  const struct group* nogroup = ::getgrnam("nogroup");
  if (root && nobody && nogroup) {
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  hostkit::WriteFileAtomically(path, "new");
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(Bytes(path), "new");
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not written in place";
}

// A link is not written through (its target keeps its bytes, the link
// stays a link); nor is anything but a regular file written or read.
TEST(HostFiles, NoLinkAndNothingButARegularFileIsWritten) {
  TempFolder folder;
  const std::string victim = folder.MakeFile("victim", "secret");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string link = folder.Path() + "store.json";
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  const std::string fifo = folder.Path() + "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub = folder.MakeFolder("sub");
  for (const std::string& target : {link, fifo, sub.substr(0, sub.size() - 1)}) {
    SCOPED_TRACE(target);
    std::string text;
    EXPECT_EQ(FailureOf([&] { hostkit::WriteFileAtomically(target, "boards"); }, &text),
              hostkit::kBadFileType);
    EXPECT_EQ(text.rfind(target + ": is ", 0), 0u) << text;
    EXPECT_EQ(FailureOf([&] { hostkit::CheckWritable(target); }), hostkit::kBadFileType);
  }
  EXPECT_EQ(Bytes(victim), "secret");
  EXPECT_TRUE(hostkit::IsSymbolicLink(link));
  // Reading a FIFO or a device does not wait for a writer or read forever.
  for (const std::string& target : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(FailureOf([&] { hostkit::ReadWholeFileIfThere(target); }), hostkit::kBadFileType);
  }
}

// A write first removes the temporary files that dead writers of the same
// user left beside its file; a live writer's (locked) one, another user's,
// another file's and names of another form stay.
TEST(HostFiles, DeadWritersTemporaryFilesGoAtTheNextWrite) {
  TempFolder folder;
  const std::string path = folder.MakeFile("system.json", "old");
  const std::string dead = folder.MakeFile("system.json.tmp-0123456789abcdef", "half");
  const std::string oldForm = folder.MakeFile("system.json.tmp-4242-7", "half");
  const std::string live = folder.MakeFile("system.json.tmp-fedcba9876543210", "writing");
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string otherFile = folder.MakeFile("other.json.tmp-0123456789abcdef", "x");
  const std::string notOurs = folder.MakeFile("system.json.tmp-not-hex", "x");
  std::string others;
  const struct passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody) {
    others = folder.MakeFile("system.json.tmp-00000000000000aa", "x");
    ASSERT_EQ(::chown(others.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  }
  hostkit::WriteFileAtomically(path, "new");
  ::close(held);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(oldForm));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(otherFile));
  EXPECT_TRUE(fs::exists(notOurs));
  if (!others.empty()) {
    EXPECT_TRUE(fs::exists(others));
  }
  // A folder-wide sweep takes the other file's too.
  hostkit::RemoveDeadTemporariesIn(folder.Path());
  EXPECT_FALSE(fs::exists(otherFile));
  EXPECT_FALSE(fs::exists(live)) << "its writer is gone now";
}

#endif

TEST(HostFiles, TemporaryNamesAreRandomAndKnownByTheirForm) {
  const std::string a = hostkit::TemporaryNameFor("store.json");
  const std::string b = hostkit::TemporaryNameFor("store.json");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), std::string("store.json.tmp-").size() + 16);
  EXPECT_TRUE(hostkit::IsTemporaryNameOf(a, "store.json"));
  EXPECT_TRUE(hostkit::IsTemporaryNameOf("store.json.tmp-123-45", "store.json"));
  EXPECT_FALSE(hostkit::IsTemporaryNameOf("store.json.tmp-", "store.json"));
  EXPECT_FALSE(hostkit::IsTemporaryNameOf("store.json.tmp-xyz", "store.json"));
  EXPECT_FALSE(hostkit::IsTemporaryNameOf("other.json.tmp-1234", "store.json"));
  EXPECT_TRUE(hostkit::IsTemporaryName("other.json.tmp-1234"));
  EXPECT_FALSE(hostkit::IsTemporaryName(".tmp-1234"));
}

}  // namespace
}  // namespace ks::testing
