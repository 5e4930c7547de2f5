// Saving a template file through a private folder beside it: nothing is
// left beside the target on any path, the folder is its owner's alone and
// under a name of its own, and, natively, another user who may write the
// target's folder reaches nothing of root's through the names there.
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "TargetFixtures.h"
#include "TestFolders.h"
#include "board/TemporaryFolder.h"
#include "board/cGpibTarget.h"
#include "support/StatusCodes.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <ks_posix/testing_calls.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using ks::testing::FileExists;
using ks::testing::PathSeparator;
using ks::testing::PatternedBoard;
using ks::testing::ReadFileBytes;
using ks::testing::SameBytes;
using ks::testing::TempFolder;
using ks::testing::WriteFileBytes;

class TargetSaveFolder : public ks::testing::TargetTest {
 protected:
  // A file target at `path` holding `boards` boards, numbered 0 up.
  static void MakeTarget(cGpibTarget& target, const std::string& path, int boards = 2) {
    for (int i = 0; i < boards; ++i) {
      const BoardTemplate board = PatternedBoard(static_cast<uint8_t>(i), 40u + i);
      ASSERT_EQ(target.AddBoard(&board), S_OK);
    }
    target.kind = kTargetFile;
    target.path = path.c_str();
  }
  // Whether the file at `path` holds exactly the boards MakeTarget gives.
  static bool HoldsTheBoards(const std::string& path, int boards = 2) {
    cGpibTarget loaded;
    loaded.kind = kTargetFile;
    loaded.path = path.c_str();
    if (loaded.LoadBoards() != S_OK || loaded.count != boards) return false;
    for (int i = 0; i < boards; ++i)
      if (!SameBytes(*loaded.entries[i].board, PatternedBoard(static_cast<uint8_t>(i), 40u + i)))
        return false;
    return true;
  }
  // The names in the test's folder, sorted.
  std::vector<std::string> Contents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Files()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Success, a section the driver's library refuses (the first or a later
// one) and a rename that fails: the status, the user's file as it was on
// failure (or still absent), and nothing else beside it, neither folder nor
// file.
TEST_F(TargetSaveFolder, NothingIsLeftBesideTheTargetOnAnyPath) {
  enum class Fault { None, FirstSection, LaterSection, Rename, Folder };
  struct Case {
    const char* what;
    Fault fault;
    HRESULT status;
  };
  const Case cases[] = {
    {"saved", Fault::None, S_OK},
    {"the first section refused", Fault::FirstSection, E_FAIL},
    {"a later section refused", Fault::LaterSection, E_FAIL},
    {"the rename refused", Fault::Rename, PC_E_ACCESS},
#if !defined(_WIN32)
    {"no folder made", Fault::Folder, PC_E_ACCESS},
#endif
  };
  const std::string path = FilePath("boards.tpl");
  const std::string before = "[gpib9]\r\nprop14 = 0\r\n";
  for (const Case& c : cases) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existed ? ", over a file" : ", no file before"));
#if defined(_WIN32)
      // Windows refuses to replace a file held open without sharing its
      // deletion; there is no such hold on a file that is not there.
      if (c.fault == Fault::Rename && !existed) continue;
#endif
      if (existed) WriteFileBytes(path, before);
      cGpibTarget target;
      MakeTarget(target, path);
      HANDLE held = INVALID_HANDLE_VALUE;
      switch (c.fault) {
        case Fault::None: break;
        case Fault::FirstSection: brivtelFailSetBoardTemplate(1, 0); break;
        case Fault::LaterSection: brivtelFailSetBoardTemplate(2, 0); break;
        case Fault::Rename:
#if defined(_WIN32)
          held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
          ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
          ASSERT_TRUE(KsPosixFailCall("MoveFileExA", 1, 0));
#endif
          break;
        case Fault::Folder:
#if !defined(_WIN32)
          ASSERT_TRUE(KsPosixFailCall("CreateDirectoryA", 1, 0));
#endif
          break;
      }
      EXPECT_EQ(target.SaveBoards(), c.status);
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      brivtelFailSetBoardTemplate(0, 0);
#if !defined(_WIN32)
      KsPosixDisarmCallFailures();
#endif
      if (c.status == S_OK) {
        EXPECT_TRUE(HoldsTheBoards(path));
        EXPECT_EQ(Contents(), std::vector<std::string>{"boards.tpl"});
      } else if (existed) {
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(Contents(), std::vector<std::string>{"boards.tpl"});
      } else {
        EXPECT_EQ(Contents(), std::vector<std::string>{});
      }
      DeleteFileA(path.c_str());
    }
  }
}

// The folder: a new name beside the file, its owner's alone, reached
// through its path, and gone with its owner.
TEST_F(TargetSaveFolder, TheFolderIsItsOwnersAndGoesWithIt) {
  const std::string named = Files() + "gpi1.DIR";
  {
    TemporaryFolder folder;
    ASSERT_EQ(folder.CreateBeside(FilePath("boards.tpl").c_str()), S_OK);
    const std::string path = folder.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), PathSeparator());
    EXPECT_EQ(Contents(), std::vector<std::string>{"gpi1.DIR"});
#if !defined(_WIN32)
    struct stat info;
    ASSERT_EQ(lstat(named.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << std::oct << info.st_mode;
    EXPECT_EQ(info.st_uid, geteuid());
#endif
    // What is made through its path is in it.
    WriteFileBytes(path + "inside", "x");
    EXPECT_EQ(ReadFileBytes(named + PathSeparator() + "inside"), "x");
    EXPECT_TRUE(DeleteFileA((path + "inside").c_str()));

    TemporaryFolder second;
    ASSERT_EQ(second.CreateBeside(FilePath("boards.tpl").c_str()), S_OK);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"gpi1.DIR", "gpi2.DIR"}));
  }
  EXPECT_EQ(Contents(), std::vector<std::string>{});
  // A bare name: beside it in the current folder.
  {
    ks::testing::CurrentFolderScope here(Files());
    TemporaryFolder folder;
    ASSERT_EQ(folder.CreateBeside("boards.tpl"), S_OK);
    EXPECT_EQ(Contents(), std::vector<std::string>{"gpi1.DIR"});
  }
  EXPECT_EQ(Contents(), std::vector<std::string>{});
  // A folder that cannot be had there leaves nothing.
  TemporaryFolder missing;
  EXPECT_EQ(missing.CreateBeside((Files() + "no-such-folder" + PathSeparator() + "x").c_str()),
            E_FAIL);
  EXPECT_STREQ(missing.Path(), "");
}

// Names that are taken beside the target, by a file, a folder or (natively)
// a link, are left exactly as they are; the save goes through another.
TEST_F(TargetSaveFolder, ANameThatIsTakenIsNeverUsed) {
  TempFolder elsewhere;
  WriteFileBytes(Files() + "gpi1.DIR", "a file");
  const std::string folder = Files() + "gpi2.DIR";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  WriteFileBytes(folder + PathSeparator() + "inner", "inner");
  std::vector<std::string> planted = {"gpi1.DIR", "gpi2.DIR"};
#if !defined(_WIN32)
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), (Files() + "gpi3.DIR").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere.Path() + "nowhere").c_str(), (Files() + "gpi4.DIR").c_str()), 0);
  planted.push_back("gpi3.DIR");
  planted.push_back("gpi4.DIR");
#endif
  const std::string path = FilePath("boards.tpl");
  cGpibTarget target;
  MakeTarget(target, path);
  ASSERT_EQ(target.SaveBoards(), S_OK);
  EXPECT_TRUE(HoldsTheBoards(path));
  std::vector<std::string> expected = planted;
  expected.push_back("boards.tpl");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(ReadFileBytes(Files() + "gpi1.DIR"), "a file");
  EXPECT_EQ(ReadFileBytes(folder + PathSeparator() + "inner"), "inner");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path())) << "nothing made where a link points";
  for (const std::string& name : planted) std::filesystem::remove_all(Files() + name);
}

#if !defined(_WIN32)

// What the attacker and the saver share: set by the attacker, read by the
// test.
struct AttackState {
  std::atomic<int> ready;
  std::atomic<int> stop;
  std::atomic<int> swaps;
};

// As "nobody", over and over until told to stop: every gpi* name in
// `folder` that is not nobody's own is renamed away and replaced by a link,
// a folder's by a link to the root-only folder `secrets`, a file's by a
// link to the root-only file `secret` in it.
[[noreturn]] void Attack(const std::string& folder, const std::string& secrets,
                         const std::string& secret, AttackState* state) {
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
  // Names planted before the save: links to the secrets, a folder of
  // their own, and the target itself a link to the secret.
  for (const char* name : {"gpi1.DIR", "gpi2.DIR", "gpi3.DIR"})
    if (symlink(secrets.c_str(), (folder + name).c_str()) != 0) _exit(4);
  if (mkdir((folder + "gpi4.DIR").c_str(), 0777) != 0) _exit(5);
  if (symlink(secret.c_str(), (folder + "boards.tpl").c_str()) != 0) _exit(6);
  state->ready = 1;
  int stolen = 0;
  while (!state->stop) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) _exit(7);
    while (struct dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.compare(0, 3, "gpi") != 0) continue;
      const std::string at = folder + name;
      struct stat info;
      if (lstat(at.c_str(), &info) != 0 || info.st_uid == 65534) continue;
      if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
      const std::string away = folder + ".stolen-" + std::to_string(++stolen);
      if (rename(at.c_str(), away.c_str()) != 0) continue;
      if (symlink(S_ISDIR(info.st_mode) ? secrets.c_str() : secret.c_str(), at.c_str()) == 0)
        ++state->swaps;
    }
    closedir(listing);
  }
  _exit(0);
}

// The attack on a save as root into a folder that "nobody" may write:
// whatever names they swap, pre-planted or while the save runs, a root-only
// folder elsewhere and the file in it stay as they were, and every save
// that succeeds leaves the target holding the boards. Before the private
// folder, the driver's library wrote the boards through their link into
// that file; through a private folder reached by its name, it would write
// into that folder.
TEST_F(TargetSaveFolder, AnotherUserWhoMayWriteTheFolderReachesNothingElse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to attack it as nobody";
  TempFolder secretFolder;
  const std::string secrets = secretFolder.Path();
  const std::string secret = secrets + "secret";
  WriteFileBytes(secret, "root only\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(chmod(secrets.c_str(), 0700), 0);
  ASSERT_EQ(chmod(Files().c_str(), 0777), 0);

  void* shared =
      mmap(nullptr, sizeof(AttackState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  AttackState* state = new (shared) AttackState{{0}, {0}, {0}};
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) Attack(Files(), secrets, secret, state);
  while (!state->ready) {
    int status = 0;
    ASSERT_EQ(waitpid(attacker, &status, WNOHANG), 0) << "the attacker ended: " << status;
    usleep(1000);
  }

  const std::string path = FilePath("boards.tpl");
  int saved = 0;
  int refused = 0;
  for (int run = 0; run < 400 && (state->swaps < 20 || saved < 5); ++run) {
    cGpibTarget target;
    MakeTarget(target, path, 12);
    const HRESULT status = target.SaveBoards();
    if (status == S_OK) {
      ++saved;
      struct stat info;
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode)) << "run " << run;
      EXPECT_TRUE(HoldsTheBoards(path, 12)) << "run " << run;
    } else {
      // A folder swapped before it was opened is refused, never used.
      EXPECT_EQ(status, PC_E_ACCESS) << "run " << run;
      ++refused;
    }
  }
  state->stop = 1;
  int status = 0;
  ASSERT_EQ(waitpid(attacker, &status, 0), attacker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const int swaps = state->swaps;
  munmap(shared, sizeof(AttackState));

  EXPECT_EQ(ReadFileBytes(secret), "root only\n");
  std::vector<std::string> inSecrets;
  for (const auto& entry : std::filesystem::directory_iterator(secrets))
    inSecrets.push_back(entry.path().filename().string());
  EXPECT_EQ(inSecrets, std::vector<std::string>{"secret"}) << "nothing written beside it";
  struct stat info;
  ASSERT_EQ(stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_GT(saved, 0);
  EXPECT_GT(swaps, 0) << "the attack never swapped a name: it proves nothing";
  std::cout << "[attack] " << saved << " saves, " << refused << " refused, " << swaps
            << " names swapped" << std::endl;
  // What the attack left beside the target goes with it.
  for (const std::string& name : Contents())
    if (name != "boards.tpl") std::filesystem::remove_all(Files() + name);
}

#endif

}  // namespace
