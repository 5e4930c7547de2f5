// Bad input to the orvale program: each case gives a clear message, a
// non-zero exit status and changes nothing anywhere in the test's folder
// (every file byte for byte, no file or folder made). Arguments reach the
// program as arguments, never through a shell. Oversized .kce and store
// files are refused before they are read; destinations that cannot be
// written fail for root too (a folder that is a file, a folder that does not
// exist) and, natively, for another user in a read-only folder.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "orvale/KceFile.h"
#include "ovs/StoreTypes.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

struct BadCase {
  const char* what;
  std::vector<std::string> arguments;
  const char* says = "";  // what the message must name ("" for any message)
};

// Everything below `folder`: each file's bytes (its size and time when it
// is large), each folder by its name with a trailing '/'.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder))) {
    const std::string name = entry.path().lexically_relative(fs::path(folder)).generic_string();
    if (entry.is_directory()) {
      contents[name + "/"] = "";
    } else if (entry.file_size() > (1u << 20)) {
      contents[name] = "a file of " + std::to_string(entry.file_size()) + " bytes written at " +
                       std::to_string(entry.last_write_time().time_since_epoch().count());
    } else {
      contents[name] = FileBytes(entry.path().string()).value_or("(unreadable)");
    }
  }
  return contents;
}

// What differs between two Contents, one name a line ("" when nothing).
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [name, contents] : after) {
    const auto found = before.find(name);
    if (found == before.end()) text += "made " + name + "\n";
    else if (found->second != contents) text += "changed " + name + "\n";
  }
  for (const auto& entry : before)
    if (!after.count(entry.first)) text += "removed " + entry.first + "\n";
  return text;
}

class OrvaleBadInput : public OrvaleTest {
 protected:
  std::string In(const std::string& folder, const std::string& name) const {
    return Path(folder) + PathSeparator() + name;
  }

  // Each case fails with a message and leaves the folder as it was.
  void ExpectEachRefused(const std::vector<BadCase>& cases, const ChildOptions& options = {}) {
    for (const BadCase& c : cases) {
      SCOPED_TRACE(c.what);
      const std::map<std::string, std::string> before = Contents(folder.Path());
      const ChildResult result = Orvale(c.arguments, options);
      EXPECT_NE(result.status, 0) << result.Both();
      EXPECT_FALSE(result.err.empty()) << "a message says why";
      EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
      EXPECT_EQ(Differences(before, Contents(folder.Path())), "");
    }
  }
};

TEST_F(OrvaleBadInput, EachBadInputIsRefusedWithAMessageAndChangesNothing) {
  TwoStations();
  WriteBytes(Path("empty.kce"), "");
  WriteBytes(Path("truncated.kce"), "{\"format\": \"orvale-kce\", \"version\": 1, \"str");
  WriteBytes(Path("text.kce"), "[gpib0]\r\nboardNumber = 0\r\n");
  WriteBytes(Path("shape.kce"), "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": 7}");
  WriteBytes(Path("empty.json"), "");
  WriteBytes(Path("shape.json"), "{\"version\": 1, \"items\": {\"a\": 1}}");
  fs::create_directory(fs::path(Path("folder.kce")));
  fs::create_directory(fs::path(Path("folder")));
  const std::string second = Path("second.json");
  ExpectEachRefused({
      {"a missing portable configuration", {"import", Path("missing.kce"), "--store", second}},
      {"an empty portable configuration", {"import", Path("empty.kce"), "--store", second}},
      {"a truncated portable configuration", {"import", Path("truncated.kce"), "--store", second}},
      {"a portable configuration that is no JSON", {"import", Path("text.kce"), "--store", second}},
      {"a portable configuration of the wrong shape", {"import", Path("shape.kce"), "--store", second}},
      {"a portable configuration that is a folder", {"import", Path("folder.kce"), "--store", second}},
      {"a template file that is a folder", {"import", Path("folder"), "--store", second}},
      {"an empty store", {"import", Path("station.kce"), "--store", Path("empty.json")}},
      {"a store of the wrong shape", {"import", Path("station.kce"), "--store", Path("shape.json")}},
      {"an unknown board in --map",
       {"import", Path("station.kce"), "--store", second, "--map", "GPIB7=GPIB2"}},
      {"a --map onto no board of the destination",
       {"import", Path("station.kce"), "--store", second, "--map", "GPIB0=GPIB9"}},
      {"a --map that is no pair", {"import", Path("station.kce"), "--store", second, "--map", "GPIB0"}},
      {"shell metacharacters in a place",
       {"import", Path("station.kce") + ";echo pwned>" + Path("pwned"), "--store", second}},
      {"shell metacharacters in the store",
       {"import", Path("station.kce"), "--store", "$(touch " + Path("pwned") + ")"}},
  });
  EXPECT_FALSE(fs::exists(fs::path(Path("pwned"))));
}

TEST_F(OrvaleBadInput, OversizedFilesAreRefusedBeforeTheyAreRead) {
  TwoStations();
  ResizeFile(Path("big.kce"), orvale::kMaxKceFileBytes + 1);
  ResizeFile(Path("big.json"), ovs::kMaxStoreFileBytes + 1);
  const std::string first = Path("first.json");
  const std::string second = Path("second.json");
  const std::string big = Path("big.json");
  const char kKce[] = "big.kce: larger than the 64 MiB a .kce file may be";
  const char kStore[] = "big.json: larger than the 64 MiB a store file may be";
  ExpectEachRefused({
      {"an oversized source", {"import", Path("big.kce"), "--store", second}, kKce},
      {"an oversized .kce to import into",
       {"import", Path("station.kce"), "--into", Path("big.kce"), "--store", second}, kKce},
      {"an oversized .kce to export into", {"export", "--to", Path("big.kce"), "--store", first}, kKce},
      {"an oversized .kce to show", {"show", Path("big.kce")}, kKce},
      {"an oversized store to import into", {"import", Path("station.kce"), "--store", big}, kStore},
      {"an oversized store to export", {"export", "--to", Path("out.kce"), "--store", big}, kStore},
      {"an oversized store to show", {"show", "system", "--store", big}, kStore},
      {"an oversized store to add a board to",
       {"system", "add", "--store", big, "--number", "1", "--name", "Bench"}, kStore},
  });
}

TEST_F(OrvaleBadInput, ADestinationThatCannotBeWrittenFailsAndChangesNothing) {
  TwoStations();
  WriteBytes(Path("plain"), "a file, not a folder\n");
  // A store whose lock file cannot be made: a folder has its name.
  fs::create_directory(fs::path(Path("stuck")));
  CopyFileTo(Path("second.json"), In("stuck", "system.json"));
  fs::create_directory(fs::path(In("stuck", "system.json.lock")));
  const std::string first = Path("first.json");
  const std::string station = Path("station.kce");
  ExpectEachRefused({
      {"a .kce to export into in a folder that is a file",
       {"export", "--to", In("plain", "x.kce"), "--store", first}, "x.kce"},
      {"a template file to export into in a folder that is a file",
       {"export", "--to", In("plain", "x.ini"), "--store", first}, "x.ini"},
      {"a .kce to import into in a folder that is a file",
       {"import", station, "--into", In("plain", "x.kce"), "--store", first}, "x.kce"},
      {"a template file to import into in a folder that is a file",
       {"import", station, "--into", In("plain", "x.ini"), "--store", first}},
      {"a store to import into in a folder that is a file",
       {"import", station, "--store", In("plain", "system.json")}},
      {"a store to add a board to in a folder that is a file",
       {"system", "add", "--store", In("plain", "system.json"), "--number", "1"}, "system.json"},
      {"a .kce to export into in a folder that does not exist",
       {"export", "--to", In("missing", "x.kce"), "--store", first}, "x.kce"},
      {"a template file to export into in a folder that does not exist",
       {"export", "--to", In("missing", "x.ini"), "--store", first}, "x.ini"},
      {"a .kce to import into in a folder that does not exist",
       {"import", station, "--into", In("missing", "x.kce"), "--store", first}, "x.kce"},
      {"a template file to import into in a folder that does not exist",
       {"import", station, "--into", In("missing", "x.ini"), "--store", first}},
      {"a store to import into in a folder that does not exist",
       {"import", station, "--store", In("missing", "system.json")}},
      {"a store to import into that cannot be locked",
       {"import", station, "--store", In("stuck", "system.json")}, "system.json.lock"},
      {"a store to import into that cannot be locked, without a backup",
       {"import", station, "--store", In("stuck", "system.json"), "--no-backup"}, "system.json.lock"},
      {"a store to add a board to that cannot be locked",
       {"system", "add", "--store", In("stuck", "system.json"), "--number", "1"}, "system.json.lock"},
  });
}

#if !defined(_WIN32)

// Root writes into any folder: as root the test runs orvale as nobody.
TEST_F(OrvaleBadInput, AReadOnlyFolderIsNoPlaceToWrite) {
  TwoStations();
  fs::create_directory(fs::path(Path("locked")));
  CopyFileTo(Path("second.json"), In("locked", "system.json"));
  for (const char* name : {"x.kce", "x.ini", "kept.kce"})
    ASSERT_EQ(Orvale({"export", "--to", In("locked", name), "--store", Path("second.json")}).status, 0);
  // A backup of kept.kce to restore.
  ASSERT_EQ(Orvale({"import", Path("station.kce"), "--into", In("locked", "kept.kce"), "--store",
                    Path("first.json")})
                .status,
            0);
  std::string backup;
  for (const auto& entry : fs::directory_iterator(fs::path(Path("backups"))))
    if (entry.path().extension() == ".kce") backup = entry.path().string();
  ASSERT_FALSE(backup.empty());
  // The other user may read and write everything but the folder "locked"
  // (its files it may write); imports into the live system are allowed.
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  chmod(folder.Path().c_str(), 0777);
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder.Path())))
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  chmod(registry.FilePath().c_str(), 0644);
  chmod(Path("locked").c_str(), 0555);
  // The backup to restore is the other user's own, in a folder of its own.
  if (geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(Path("backups"))))
      ASSERT_EQ(chown(entry.path().c_str(), NobodyUid(), -1), 0);
    ASSERT_EQ(chown(Path("backups").c_str(), NobodyUid(), -1), 0);
  }
  chmod(Path("backups").c_str(), 0700);
  ChildOptions options;
  if (geteuid() == 0) options.user = "nobody";
  const std::string first = Path("first.json");
  const std::string station = Path("station.kce");
  ExpectEachRefused(
      {
          {"a .kce to export into", {"export", "--to", In("locked", "x.kce"), "--store", first}, "x.kce"},
          {"a template file to export into",
           {"export", "--to", In("locked", "x.ini"), "--store", first}, "x.ini"},
          {"a .kce to import into",
           {"import", station, "--into", In("locked", "x.kce"), "--store", first}, "x.kce"},
          {"a template file to import into",
           {"import", station, "--into", In("locked", "x.ini"), "--store", first}, "x.ini"},
          {"a store to import into", {"import", station, "--store", In("locked", "system.json")}},
          {"a store to import into without a backup",
           {"import", station, "--store", In("locked", "system.json"), "--no-backup"}, "system.json"},
          {"a store to add a board to",
           {"system", "add", "--store", In("locked", "system.json"), "--number", "1"}, "system.json"},
          {"a .kce to restore", {"restore", backup, "--store", first}, "kept.kce"},
      },
      options);
  chmod(Path("locked").c_str(), 0755);
}

#endif

}  // namespace
}  // namespace ks::testing
