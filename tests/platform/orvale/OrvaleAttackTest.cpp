// orvale run by root beside another user (nobody) who can write where the
// places are, and plants what it can: links where lock files, backups
// folders, stores and template files go, backups and notes in a shared
// folder, every temporary name the module could use. Nothing of root's is
// written through another user's name, nothing lands in that user's
// folders, and what the user set on a file (mode, group, owner) stays.
// Natively only: the platform's links, modes and owners.
#include <windows.h>

#if !defined(_WIN32)

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "ovs/Store.h"
#include "ovs/StoreHold.h"

namespace ks::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class OrvaleAttack : public OrvaleTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run beside another user";
    chmod(folder.Path().c_str(), 0755);
    TwoStations();
    // A folder the other user may write (not sticky), holding a store.
    fs::create_directory(Path("shared"));
    chmod(Path("shared").c_str(), 0777);
    store = Path("shared/system.json");
    CopyFileTo(Path("second.json"), store);
    // A folder of the other user's own.
    fs::create_directory(Path("nobodys"));
    ASSERT_EQ(chown(Path("nobodys").c_str(), NobodyUid(), -1), 0);
    chmod(Path("nobodys").c_str(), 0700);
  }

  // Plants a symbolic link at `at` to `to` that the other user made.
  void PlantLink(const std::string& to, const std::string& at) {
    ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(lchown(at.c_str(), NobodyUid(), -1), 0);
  }

  std::string store;
};

// A lock file that is another user's link is refused: root creates nothing
// where it points, and the store stays as it was.
TEST_F(OrvaleAttack, ALockFileLinkMakesRootCreateNothing) {
  const std::string target = Path("made-by-root");
  PlantLink(target, store + ".lock");
  const std::optional<std::string> before = FileBytes(store);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"system", "set", "--store", store, "--number", "2", "--name", "X"},
        std::vector<std::string>{"import", Path("station.kce"), "--store", store, "--yes"}}) {
    SCOPED_TRACE(command[0]);
    const ChildResult refused = Orvale(command);
    EXPECT_EQ(refused.status, 1) << refused.Both();
    EXPECT_NE(refused.err.find("symbolic link"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(FileBytes(store), before);
  }
}

// Backups go nowhere another user chose: not through a link that user
// planted as the backups folder, not into a folder others may write; and a
// backup another user planted is neither listed nor restored over a file.
TEST_F(OrvaleAttack, BackupsAreKeptAndTakenOnlyWhereNoOtherUserCanWrite) {
  const std::optional<std::string> before = FileBytes(store);
  PlantLink(Path("nobodys"), Path("shared/backups"));
  const ChildResult linked = Orvale({"import", Path("station.kce"), "--store", store, "--yes"});
  EXPECT_EQ(linked.status, 1) << linked.Both();
  EXPECT_NE(linked.err.find("symbolic link that another user"), std::string::npos) << linked.err;
  EXPECT_EQ(FileBytes(store), before);
  EXPECT_EQ(FolderNames(Path("nobodys")), std::vector<std::string>{});

  // A sticky folder for everyone, where the other user planted a backup of
  // a victim file.
  fs::create_directory(Path("everyone"));
  chmod(Path("everyone").c_str(), 01777);
  const std::string victim = Path("victim.tpl");
  WriteBytes(victim, "[gpib9]\r\nprop14 = 1\r\n");
  const std::string planted = Path("everyone/victim-20990101-000000-000000.tpl");
  WriteBytes(planted, "overwritten by another user\n");
  WriteBytes(planted + ".info", Json{{"format", "orvale-backup"},
                                     {"version", 1},
                                     {"kind", "file"},
                                     {"destination", victim},
                                     {"time", "2099-01-01T00:00:00.000000Z"}}
                                    .dump());
  for (const std::string& file : {planted, planted + ".info"})
    ASSERT_EQ(chown(file.c_str(), NobodyUid(), -1), 0);
  const ChildResult listed = Orvale({"backups", "--backup-dir", Path("everyone")});
  EXPECT_EQ(listed.status, 1) << listed.Both();
  EXPECT_NE(listed.err.find("may be written by other users"), std::string::npos) << listed.err;
  EXPECT_EQ(Orvale({"restore", planted, "--backup-dir", Path("everyone")}).status, 1);
  // In root's own folder a planted backup is still not root's.
  fs::create_directory(Path("mine"));
  chmod(Path("mine").c_str(), 0700);
  for (const std::string& file : {planted, planted + ".info"})
    fs::copy_file(file, Path("mine/") + fs::path(file).filename().string());
  for (const std::string& file : FolderNames(Path("mine")))
    ASSERT_EQ(chown(Path("mine/" + file).c_str(), NobodyUid(), -1), 0);
  const ChildResult mine = Orvale({"backups", "--backup-dir", Path("mine"), "--json"});
  EXPECT_EQ(mine.status, 0) << mine.Both();
  EXPECT_EQ(Document(mine)["backups"], Json::array());
  const ChildResult restored =
      Orvale({"restore", fs::path(planted).filename().string(), "--backup-dir", Path("mine")});
  EXPECT_EQ(restored.status, 1);
  EXPECT_NE(restored.err.find("not a backup of yours"), std::string::npos) << restored.err;
  EXPECT_EQ(FileBytes(victim), std::string("[gpib9]\r\nprop14 = 1\r\n"));
}

// A destination that is a link is written where the link points when the
// link is root's own (the link stays); another user's link is refused.
TEST_F(OrvaleAttack, ADestinationLinkIsFollowedOnlyWhenItIsTheUsersOwn) {
  ASSERT_EQ(Orvale({"export", "--to", Path("real.tpl"), "--store", Path("second.json")}).status, 0);
  ASSERT_EQ(Orvale({"export", "--to", Path("real.kce"), "--store", Path("second.json")}).status, 0);
  CopyFileTo(Path("second.json"), Path("real.json"));
  const struct {
    const char* what;
    std::string real;
    std::string link;
    std::vector<std::string> into;
  } cases[] = {
      {"a store",
       Path("real.json"),
       Path("shared/link.json"),
       {"--store", Path("shared/link.json")}},
      {"a template file",
       Path("real.tpl"),
       Path("shared/link.tpl"),
       {"--into", Path("shared/link.tpl"), "--store", Path("first.json")}},
      {"a .kce",
       Path("real.kce"),
       Path("shared/link.kce"),
       {"--into", Path("shared/link.kce"), "--store", Path("first.json")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> import = {"import", Path("station.kce"), "--yes"};
    import.insert(import.end(), c.into.begin(), c.into.end());
    const std::optional<std::string> before = FileBytes(c.real);
    PlantLink(c.real, c.link);
    const ChildResult refused = Orvale(import);
    EXPECT_EQ(refused.status, 1) << refused.Both();
    EXPECT_NE(refused.err.find("another user"), std::string::npos) << refused.err;
    EXPECT_EQ(FileBytes(c.real), before);
    // Root's own link: written through, and a link still.
    ASSERT_EQ(lchown(c.link.c_str(), 0, -1), 0);
    const ChildResult written = Orvale(import);
    EXPECT_EQ(written.status, 0) << written.Both();
    EXPECT_NE(FileBytes(c.real), before);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.link)));
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What the user set on a file stays when orvale replaces it, and a new
// store takes the umask.
TEST_F(OrvaleAttack, ReplacedFilesKeepTheirModeGroupAndOwner) {
  const std::string tpl = Path("shared/bench.tpl");
  ASSERT_EQ(Orvale({"export", "--to", tpl, "--store", Path("second.json")}).status, 0);
  const struct group* nogroup = getgrnam("nogroup");
  ASSERT_NE(nogroup, nullptr);
  ASSERT_EQ(chown(tpl.c_str(), NobodyUid(), nogroup->gr_gid), 0);
  chmod(tpl.c_str(), 0664);
  chmod(store.c_str(), 0640);
  for (const std::vector<std::string>& import :
       {std::vector<std::string>{"import", Path("station.kce"), "--yes", "--into", tpl, "--store",
                                 store},
        std::vector<std::string>{"import", Path("station.kce"), "--yes", "--store", store}}) {
    const ChildResult done = Orvale(import);
    EXPECT_EQ(done.status, 0) << done.Both();
  }
  struct stat info;
  ASSERT_EQ(stat(tpl.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_EQ(info.st_uid, NobodyUid());
  EXPECT_EQ(info.st_gid, nogroup->gr_gid);
  EXPECT_EQ(ModeOf(store), 0640u);

  const mode_t previous = umask(077);
  const ChildResult added = Orvale({"system", "add", "--store", Path("new.json"), "--number", "1"});
  umask(previous);
  EXPECT_EQ(added.status, 0) << added.Both();
  EXPECT_EQ(ModeOf(Path("new.json")), 0600u);
}

// Libraries come from orvale's own folder and the system's, never from the
// folder it runs in: root running it, the module and the services in a
// folder that another user can write loads nothing planted there.
TEST_F(OrvaleAttack, LibrariesPlantedInTheCurrentFolderAreNotLoaded) {
  for (const char* name : {"libstdc++.so.6", "libgcc_s.so.1", "libc.so.6", "libm.so.6"}) {
    const std::string planted = Path("shared/") + name;
    WriteBytes(planted, "planted by another user");
    ASSERT_EQ(chown(planted.c_str(), NobodyUid(), -1), 0);
  }
  ChildOptions options;
  options.folder = Path("shared");
  const ChildResult planned =
      Orvale({"import", Path("station.kce"), "--dry-run", "--store", store}, options);
  EXPECT_NE(planned.status, 127) << planned.Both();
  EXPECT_EQ(planned.err.find("error while loading shared libraries"), std::string::npos)
      << planned.Both();
  EXPECT_NE(planned.out.find("Dry run"), std::string::npos) << planned.Both();
}

// SIGTERM ends orvale as an error does: it leaves no private folder; a run
// killed outright leaves one, which the next run removes.
TEST_F(OrvaleAttack, SignalsCleanUpAndDeadRunsAreClearedAfter) {
  fs::create_directory(Path("tmp"));
  ChildOptions options;
  options.environment = {"TMPDIR=" + Path("tmp")};
  const auto workspaces = [&] {
    size_t count = 0;
    for (const std::string& name : FolderNames(Path("tmp"))) count += name.rfind("orvale-", 0) == 0;
    return count;
  };
  const std::optional<std::string> before = FileBytes(store);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    // The test holds the store, so the import waits for it with its
    // workspace made.
    std::unique_ptr<ovs::StoreHold> hold;
    ASSERT_EQ(ovs::StoreHold::Take(store, 0, {}, &hold), S_OK);
    RunningChild child(Program(),
                       {"--lang", "en", "import", Path("station.kce"), "--store", store, "--yes"},
                       options);
    for (int i = 0; i < 400 && child.ErrorSoFar().find("Waiting") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(workspaces(), 1u) << child.ErrorSoFar();
    child.Signal(signal);
    const ChildResult ended = child.Wait();
    hold.reset();
    EXPECT_EQ(ended.status, 128 + signal) << ended.Both();
    EXPECT_EQ(FileBytes(store), before);
    if (signal != SIGKILL) {
      EXPECT_EQ(workspaces(), 0u);
    }
  }
  EXPECT_EQ(workspaces(), 1u) << "the killed run's";
  EXPECT_EQ(Orvale({"show", "system", "--store", store}, options).status, 0);
  EXPECT_EQ(workspaces(), 0u) << "the next run cleared it";
}

}  // namespace
}  // namespace ks::testing

#endif
