// The backups orvale keeps of what an import replaces, end to end: for each
// kind of destination an import changes it and `restore` brings it back
// (byte for byte for files, field for field for the live system's store);
// a backup that cannot be written stops the import before it starts;
// --no-backup, --dry-run and an import that changes nothing keep none; old backups are pruned per
// destination; restores that cannot be done change nothing.
#include <windows.h>

#include <filesystem>
#include <map>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::json;

// The GPIB boards of a store file by number, each with every field the
// store keeps (its ints and texts).
std::map<int, Json> StoreBoards(const std::string& store) {
  std::map<int, Json> boards;
  const Json document = Json::parse(FileBytes(store).value_or(""), nullptr, false);
  if (!document.is_object()) return boards;
  for (const Json& item : document.value("items", Json::array())) {
    const Json ints = item.value("ints", Json::object());
    Json fields = {{"ints", ints}, {"texts", item.value("texts", Json::object())}};
    boards[ints.value("0x58C00013", -1)] = std::move(fields);
  }
  return boards;
}

class OrvaleBackup : public OrvaleTest {
 protected:
  explicit OrvaleBackup(bool registerServices = true) : OrvaleTest(registerServices) {}

  // The destination board a test imports into, and its file.
  struct Destination {
    const char* what;
    std::vector<std::string> into;  // the arguments naming it
    std::string file;               // the store or the file
  };

  // The live system "second.json" and the same boards exported into a
  // template file and a .kce, so that each kind of destination holds
  // boards the import changes.
  std::vector<Destination> Destinations() {
    TwoStations();
    for (const char* file : {"dest.tpl", "dest.kce"}) {
      const ChildResult exported =
          Orvale({"export", "--to", Path(file), "--store", Path("second.json")});
      EXPECT_EQ(exported.status, 0) << exported.Both();
    }
    return {{"the live system", {}, Path("second.json")},
            {"a template file", {"--into", Path("dest.tpl")}, Path("dest.tpl")},
            {"a .kce", {"--into", Path("dest.kce")}, Path("dest.kce")}};
  }

  // `orvale import station.kce` into `destination`, with the live system's
  // store second.json (beside which the backups go), and `more`.
  ChildResult Import(const Destination& destination, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"import",  Path("station.kce"), "--yes",
                                          "--store", Path("second.json"), "--json"};
    arguments.insert(arguments.end(), destination.into.begin(), destination.into.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Orvale(arguments);
  }

  Json Backups(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"backups", "--store", Path("second.json"), "--json"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ChildResult listed = Orvale(arguments);
    EXPECT_EQ(listed.status, 0) << listed.Both();
    const Json document = Document(listed);
    return document.is_object() ? document["backups"] : Json::array();
  }
};

TEST_F(OrvaleBackup, RestoreBringsEachKindOfDestinationBack) {
  for (const Destination& destination : Destinations()) {
    SCOPED_TRACE(destination.what);
    const std::optional<std::string> bytes = FileBytes(destination.file);
    const std::map<int, Json> boards = StoreBoards(destination.file);
    ASSERT_TRUE(bytes);

    const ChildResult imported = Import(destination);
    ASSERT_EQ(imported.status, 0) << imported.Both();
    const Json document = Document(imported);
    ASSERT_TRUE(document["backup"].is_string()) << imported.out;
    const std::string backup = document["backup"].get<std::string>();
    // A live system's beside its store; a file's in the user's own folder.
    const std::string folderOfIt = destination.into.empty() ? Path("backups") : UserBackups();
    EXPECT_EQ(backup.rfind(folderOfIt, 0), 0u) << backup;
    EXPECT_NE(imported.err.find("Backup of "), std::string::npos) << "the path is shown";
    EXPECT_NE(imported.err.find(backup), std::string::npos) << imported.err;
    EXPECT_NE(FileBytes(destination.file), bytes) << "the import changed it";
    const Json listed =
        Backups({"--into", destination.into.empty() ? "system" : destination.into[1]});
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0]["path"], backup) << "newest first";
    EXPECT_EQ(listed[0]["command"], "import");
    EXPECT_EQ(listed[0]["source"], Path("station.kce"));
#if !defined(_WIN32)
    struct stat info;
    ASSERT_EQ(stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the owner's only";
    ASSERT_EQ(stat(folderOfIt.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif

    const ChildResult restored = Orvale({"restore", backup, "--store", Path("second.json")});
    ASSERT_EQ(restored.status, 0) << restored.Both();
    if (destination.into.empty()) {
      // The store's boards, field by field, as before the import.
      EXPECT_EQ(StoreBoards(destination.file), boards);
      EXPECT_NE(restored.out.find("holds the backup's boards again"), std::string::npos)
          << restored.out;
    } else {
      EXPECT_EQ(FileBytes(destination.file), bytes) << "byte for byte";
    }
  }
}

// A restore goes where the person names (--store for a live system's
// backup), not to the store the backup's note names.
TEST_F(OrvaleBackup, ARestoreGoesIntoTheStoreItIsGiven) {
  const std::vector<Destination> destinations = Destinations();
  CopyFileTo(Path("second.json"), Path("original.json"));
  const ChildResult imported = Import(destinations[0]);
  ASSERT_EQ(imported.status, 0) << imported.Both();
  const std::optional<std::string> changed = FileBytes(Path("second.json"));
  CopyFileTo(Path("second.json"), Path("other.json"));
  const ChildResult restored =
      Orvale({"restore", Document(imported)["backup"].get<std::string>(), "--store",
              Path("other.json"), "--backup-dir", Path("kept")});
  ASSERT_EQ(restored.status, 0) << restored.Both();
  EXPECT_NE(restored.out.find("Restore of the live system (store " + Path("other.json")),
            std::string::npos)
      << restored.out;
  EXPECT_EQ(StoreBoards(Path("other.json")), StoreBoards(Path("original.json")));
  EXPECT_EQ(FileBytes(Path("second.json")), changed) << "the store the note names stays as it is";
}

TEST_F(OrvaleBackup, AnImportWhoseBackupCannotBeWrittenChangesNothing) {
  const std::vector<Destination> destinations = Destinations();
  // A backups folder whose parent is a file cannot be made, as root too.
  const std::string blocked = Path("second.json") + PathSeparator() + "backups";
  for (const Destination& destination : {destinations[0], destinations[1]}) {
    SCOPED_TRACE(destination.what);
    const std::optional<std::string> bytes = FileBytes(destination.file);
    const ChildResult refused = Import(destination, {"--backup-dir", blocked});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot back up"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("cannot make the backups folder " + blocked), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos);
    EXPECT_EQ(Document(refused)["backup"], nullptr);
    EXPECT_EQ(FileBytes(destination.file), bytes);
  }
  // A template file's restore is refused alike, before it writes.
  const ChildResult imported = Import(destinations[1]);
  ASSERT_EQ(imported.status, 0) << imported.Both();
  const std::optional<std::string> changed = FileBytes(destinations[1].file);
  const ChildResult refused = Orvale({"restore", Document(imported)["backup"].get<std::string>(),
                                      "--store", Path("second.json"), "--backup-dir", blocked});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cannot back up"), std::string::npos) << refused.err;
  EXPECT_EQ(FileBytes(destinations[1].file), changed);
}

TEST_F(OrvaleBackup, NoBackupDryRunAndNoChangeKeepNone) {
  const std::vector<Destination> destinations = Destinations();
  for (const Destination& destination : destinations) {
    SCOPED_TRACE(destination.what);
    const ChildResult dry = Import(destination, {"--dry-run"});
    EXPECT_EQ(dry.status, 3) << dry.Both();
    EXPECT_EQ(Document(dry)["backup"], nullptr);
    const ChildResult imported = Import(destination, {"--no-backup"});
    ASSERT_EQ(imported.status, 0) << imported.Both();
    EXPECT_EQ(Document(imported)["changed"], true);
    EXPECT_EQ(Document(imported)["backup"], nullptr);
    // The same again changes nothing: the live system's export for its
    // backup, which ran beside the plan, is dropped.
    const std::optional<std::string> bytes = FileBytes(destination.file);
    const ChildResult again = Import(destination);
    ASSERT_EQ(again.status, 0) << again.Both();
    EXPECT_EQ(Document(again)["changed"], false);
    EXPECT_EQ(Document(again)["backup"], nullptr);
    EXPECT_EQ(FileBytes(destination.file), bytes);
  }
  EXPECT_FALSE(fs::exists(Path("backups"))) << "no backups folder was made";
  EXPECT_FALSE(fs::exists(UserBackups()));
  // A new file had nothing to keep.
  const ChildResult fresh = Import({"a new file", {"--into", Path("new.tpl")}, Path("new.tpl")});
  ASSERT_EQ(fresh.status, 0) << fresh.Both();
  EXPECT_EQ(Document(fresh)["backup"], nullptr);
  EXPECT_NE(fresh.err.find("does not exist yet"), std::string::npos) << fresh.err;
}

TEST_F(OrvaleBackup, OldBackupsArePrunedToTheNewestOfEachDestination) {
  const std::vector<Destination> destinations = Destinations();
  const ChildResult other = Import(destinations[1]);
  ASSERT_EQ(other.status, 0) << other.Both();
  std::vector<std::string> kept;
  for (int round = 0; round < 4; ++round) {
    // A change by hand, so that the next import changes something again.
    const ChildResult set = Orvale({"system", "set", "--store", Path("second.json"), "--number",
                                    "3", "--set", "prop52=" + std::to_string(100 + round)});
    ASSERT_EQ(set.status, 0) << set.Both();
    const ChildResult imported = Import(destinations[0], {"--keep", "2"});
    ASSERT_EQ(imported.status, 0) << imported.Both();
    kept.push_back(Document(imported)["backup"].get<std::string>());
  }
  const Json system = Backups({"--into", "system"});
  ASSERT_EQ(system.size(), 2u) << system.dump();
  EXPECT_EQ(system[0]["path"], kept[3]);
  EXPECT_EQ(system[1]["path"], kept[2]);
  EXPECT_FALSE(fs::exists(kept[0]));
  EXPECT_FALSE(fs::exists(kept[0] + ".info"));
  // Another destination's backup stays; the whole list is newest first.
  const Json all = Backups();
  ASSERT_EQ(all.size(), 3u) << all.dump();
  EXPECT_EQ(all[2]["path"], Document(other)["backup"]);
  EXPECT_EQ(all[2]["kind"], "file");
  EXPECT_EQ(all[0]["kind"], "system");
  // The older of the two kept brings back the value set before it.
  const ChildResult restored = Orvale({"restore", kept[2], "--store", Path("second.json")});
  ASSERT_EQ(restored.status, 0) << restored.Both();
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00052"), 102);
}

TEST_F(OrvaleBackup, ARestoreThatCannotBeDoneChangesNothing) {
  const std::vector<Destination> destinations = Destinations();
  const ChildResult intoSystem = Import(destinations[0]);
  const ChildResult intoFile = Import(destinations[1]);
  ASSERT_EQ(intoSystem.status, 0) << intoSystem.Both();
  ASSERT_EQ(intoFile.status, 0) << intoFile.Both();
  const std::string systemBackup = Document(intoSystem)["backup"].get<std::string>();
  const std::string fileBackup = Document(intoFile)["backup"].get<std::string>();
  // The live system lost a board the backup holds.
  ASSERT_EQ(Orvale({"system", "remove", "--store", Path("second.json"), "--number", "3"}).status,
            0);
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const std::optional<std::string> file = FileBytes(destinations[1].file);
  WriteBytes(Path("stray.kce"), *FileBytes(systemBackup));
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{systemBackup}, "the destination has no board GPIB3 (its boards: GPIB2)"},
      {{fileBackup, "--into", "system"},
       "is a backup of a template file; it cannot be restored into"},
      {{systemBackup, "--into", Path("other.tpl")}, "is a backup of a live system"},
      {{Path("nothing.kce")}, "no such file"},
      {{Path("stray.kce")}, "no backup orvale made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> arguments = {"restore", "--store", Path("second.json")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult refused = Orvale(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(FileBytes(Path("second.json")), store);
    EXPECT_EQ(FileBytes(destinations[1].file), file);
    EXPECT_FALSE(fs::exists(Path("other.tpl")));
  }
}

#if !defined(_WIN32)

// An import into a template file by a user who is not root keeps its backup
// in that user's own folder, not beside root's store, and `orvale backups`
// lists the two folders.
TEST_F(OrvaleBackup, AUsersBackupsOfFilesAreTheirOwn) {
  const std::vector<Destination> destinations = Destinations();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run orvale as another user";
  chmod(folder.Path().c_str(), 0755);
  fs::create_directory(Path("home"));
  ASSERT_EQ(chown(Path("home").c_str(), NobodyUid(), -1), 0);
  const std::string tpl = Path("home/bench.tpl");
  CopyFileTo(destinations[1].file, tpl);
  ASSERT_EQ(chown(tpl.c_str(), NobodyUid(), -1), 0);
  chmod(Path("station.kce").c_str(), 0644);
  chmod(registry.FilePath().c_str(), 0644);
  const ChildOptions nobody =
      AsNobody({"XDG_STATE_HOME=" + Path("home/state"), "HOME=" + Path("home")});
  const ChildResult imported = Orvale({"import", Path("station.kce"), "--into", tpl, "--yes",
                                       "--store", Path("second.json"), "--json"},
                                      nobody);
  ASSERT_EQ(imported.status, 0) << imported.Both();
  const std::string backup = Document(imported)["backup"].get<std::string>();
  EXPECT_EQ(backup.rfind(Path("home/state/orvale/backups/"), 0), 0u) << backup;
  const ChildResult listed = Orvale({"backups", "--store", Path("second.json")}, nobody);
  EXPECT_EQ(listed.status, 0) << listed.Both();
  EXPECT_NE(listed.out.find("in " + Path("backups/")), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(backup), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("kept by orvale import from " + Path("station.kce")), std::string::npos)
      << listed.out;
}

// A read-only backups folder (as root natively any folder is writable, so
// orvale runs as nobody then, with the policy letting it import).
using OrvaleBackupAsAnotherUser = OrvaleBackup;

TEST_F(OrvaleBackupAsAnotherUser, AReadOnlyBackupsFolderStopsTheImport) {
  const std::vector<Destination> destinations = Destinations();
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0500), 0);
  chmod(folder.Path().c_str(), 0777);
  for (const std::string& name : FolderNames(folder.Path()))
    if (name != "locked") chmod(Path(name).c_str(), 0666);
  chmod(registry.FilePath().c_str(), 0644);
  const std::optional<std::string> store = FileBytes(Path("second.json"));

  ChildOptions options;
  if (geteuid() == 0) options.user = "nobody";
  const ChildResult refused = Orvale({"import", Path("station.kce"), "--yes", "--store",
                                      Path("second.json"), "--backup-dir", Path("locked")},
                                     options);
  EXPECT_EQ(refused.status, 1) << refused.Both();
  EXPECT_NE(refused.err.find("cannot back up the live system"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
  EXPECT_EQ(FileBytes(Path("second.json")), store);
  EXPECT_EQ(FolderNames(Path("locked")), std::vector<std::string>{});

  // The user's own folder takes the backup.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(Path("locked").c_str(), NobodyUid(), -1), 0);
  }
  chmod(Path("locked").c_str(), 0700);
  const ChildResult allowed =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json"),
              "--backup-dir", Path("locked"), "--json"},
             options);
  EXPECT_EQ(allowed.status, 0) << allowed.Both();
  EXPECT_EQ(FolderNames(Path("locked")).size(), 2u) << "the backup and its note";
}

#endif

}  // namespace
}  // namespace ks::testing
