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
#include <functional>
#include <map>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "host/Identifiers.h"
#include "orvale/KceFile.h"
#include "ovs/StoreTypes.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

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
    } else if (!entry.is_regular_file()) {
      contents[name] = "(no regular file)";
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
    if (found == before.end())
      text += "made " + name + "\n";
    else if (found->second != contents)
      text += "changed " + name + "\n";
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
      {"a missing portable configuration",
       {"import", Path("missing.kce"), "--yes", "--store", second}},
      {"an empty portable configuration",
       {"import", Path("empty.kce"), "--yes", "--store", second}},
      {"a truncated portable configuration",
       {"import", Path("truncated.kce"), "--yes", "--store", second}},
      {"a portable configuration that is no JSON",
       {"import", Path("text.kce"), "--yes", "--store", second}},
      {"a portable configuration of the wrong shape",
       {"import", Path("shape.kce"), "--yes", "--store", second}},
      {"a portable configuration that is a folder",
       {"import", Path("folder.kce"), "--yes", "--store", second}},
      {"a template file that is a folder", {"import", Path("folder"), "--yes", "--store", second}},
      {"an empty store", {"import", Path("station.kce"), "--yes", "--store", Path("empty.json")}},
      {"a store of the wrong shape",
       {"import", Path("station.kce"), "--yes", "--store", Path("shape.json")}},
      {"an unknown board in --map",
       {"import", Path("station.kce"), "--yes", "--store", second, "--map", "GPIB7=GPIB2"}},
      {"a --map onto no board of the destination",
       {"import", Path("station.kce"), "--yes", "--store", second, "--map", "GPIB0=GPIB9"}},
      {"a --map that is no pair",
       {"import", Path("station.kce"), "--yes", "--store", second, "--map", "GPIB0"}},
      {"shell metacharacters in a place",
       {"import", Path("station.kce") + ";echo pwned>" + Path("pwned"), "--yes", "--store",
        second}},
      {"shell metacharacters in the store",
       {"import", Path("station.kce"), "--yes", "--store", "$(touch " + Path("pwned") + ")"}},
  });
  EXPECT_FALSE(fs::exists(fs::path(Path("pwned"))));
}

// Stores and .kce files that no orvale wrote and that cannot be read as
// they are: a key given twice (the last copy would silently win), a board
// number beyond a byte, a board without a property the provider reads, two
// boards of one number. Each is refused with its place and what is wrong,
// and nothing writes over it.
TEST_F(OrvaleBadInput, HandMadeStoresAndKceFilesAreRefusedWithWhatIsWrong) {
  TwoStations();
  const std::string second = Path("second.json");
  const Json base = Json::parse(*FileBytes(second));
  const auto variant = [&](const char* name, const std::function<void(Json&)>& edit) {
    Json document = base;
    edit(document);
    WriteBytes(Path(name), document.dump(2));
  };
  WriteBytes(Path("items-twice.json"),
             "{\"version\": 1, \"items\": " + base["items"].dump() + ", \"items\": []}");
  std::string intTwice = base.dump();
  const size_t at = intTwice.find("\"0x58C00013\":");
  intTwice.insert(at, "\"0x58C00013\": 7, ");
  WriteBytes(Path("int-twice.json"), intTwice);
  variant("number-259.json", [](Json& d) { d["items"][0]["ints"]["0x58C00013"] = 259; });
  variant("no-prop57.json", [](Json& d) { d["items"][0]["ints"].erase("0x58C00057"); });
  variant("two-threes.json", [](Json& d) { d["items"][0]["ints"]["0x58C00013"] = 3; });
  const std::string kce = *FileBytes(Path("station.kce"));
  WriteBytes(Path("streams-twice.kce"), kce.substr(0, kce.rfind('}')) + ", \"streams\": {}}");
  const std::string station = Path("station.kce");
  std::vector<BadCase> cases;
  const struct {
    const char* store;
    const char* says;
  } stores[] = {
      {"items-twice.json", "the document: the key \"items\" appears twice"},
      {"int-twice.json", "items[0].ints: the key \"0x58C00013\" appears twice"},
      {"number-259.json", "its boardNumber is 259; board numbers go from 0 to 255"},
      {"no-prop57.json", "has no prop57 (property 0x58C00057)"},
      {"two-threes.json", "holds two boards numbered 3 (GPIB3)"},
  };
  for (const auto& store : stores) {
    cases.push_back(
        {store.store, {"import", station, "--store", Path(store.store), "--yes"}, store.says});
    cases.push_back({store.store, {"show", "system", "--store", Path(store.store)}, store.says});
  }
  cases.push_back({"a board added to a store with items twice",
                   {"system", "add", "--store", Path("items-twice.json"), "--number", "9"},
                   "appears twice"});
  cases.push_back({"a .kce with streams twice",
                   {"import", Path("streams-twice.kce"), "--yes", "--store", second},
                   "the key \"streams\" appears twice"});
  cases.push_back(
      {"a .kce with streams twice to import into",
       {"import", station, "--yes", "--into", Path("streams-twice.kce"), "--store", second},
       "appears twice"});
  ExpectEachRefused(cases);
}

// The store keeps what the provider can take: at most 100 boards, numbers
// 0 to 255, texts of at most 99 bytes; a source of more boards is refused
// with its count, not with a bare failure of the module.
TEST_F(OrvaleBadInput, TheStoreKeepsTheProvidersLimits) {
  const std::string full = Path("full.json");
  WriteStoreOfBoards(full, 100);
  const std::string small = Path("small.json");
  AddBoards(small, {{1, "One", {}}});
  std::string many;
  for (int n = 0; n < 150; ++n) many += "[gpib" + std::to_string(n) + "]\r\nprop14 = 0\r\n";
  WriteBytes(Path("many.tpl"), many);
  // The same boards as a .kce: counted from its stream, not from a file.
  WriteBytes(Path("many.kce"), orvale::KceFile::Serialize(
                                   {{kProviderDataId, orvale::Bytes(many.begin(), many.end())}}));
  const std::string hundred(100, 'x');
  ExpectEachRefused({
      {"a 101st board", {"system", "add", "--store", full, "--number", "100"}, "at most 100"},
      {"a number beyond 255", {"system", "add", "--store", small, "--number", "256"}, "0 to 255"},
      {"a name of 100 bytes",
       {"system", "set", "--store", small, "--number", "1", "--name", hundred},
       "at most 99"},
      {"an address of 100 bytes",
       {"system", "add", "--store", small, "--number", "2", "--address", hundred},
       "at most 99"},
      {"a text field of 100 bytes",
       {"system", "set", "--store", small, "--number", "1", "--set", "nameText=" + hundred},
       "at most 99"},
      {"a source of 150 boards",
       {"import", Path("many.tpl"), "--store", small, "--yes"},
       "holds 150 boards; the provider takes at most 100"},
      {"a .kce of 150 boards",
       {"import", Path("many.kce"), "--store", small, "--yes"},
       "holds 150 boards; the provider takes at most 100"},
  });
  const ChildResult fits =
      Orvale({"system", "set", "--store", small, "--number", "1", "--name", std::string(99, 'y')});
  EXPECT_EQ(fits.status, 0) << fits.Both();
}

#if !defined(_WIN32)
// A FIFO or a device where a store or a place should be is refused at once:
// orvale waits for no writer and reads nothing endless.
TEST_F(OrvaleBadInput, WhatIsNoRegularFileIsRefusedAtOnce) {
  TwoStations();
  ASSERT_EQ(mkfifo(Path("fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("fifo.kce").c_str(), 0600), 0);
  ChildOptions quick;
  quick.timeoutSeconds = 30;
  ExpectEachRefused(
      {
          {"a FIFO as the store to show",
           {"show", "system", "--store", Path("fifo.json")},
           "not a regular file"},
          {"a FIFO as the store to import into",
           {"import", Path("station.kce"), "--store", Path("fifo.json"), "--yes"},
           "not a regular file"},
          {"a FIFO as the store to add to",
           {"system", "add", "--store", Path("fifo.json"), "--number", "1"},
           "not a regular file"},
          {"a FIFO as the source",
           {"import", Path("fifo.kce"), "--yes", "--store", Path("second.json")},
           "not a regular file"},
          {"a device as the source",
           {"import", "/dev/zero", "--yes", "--store", Path("second.json")},
           "not a regular file"},
          {"a device as the store to show",
           {"show", "system", "--store", "/dev/null"},
           "not a regular file"},
      },
      quick);
}
#endif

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
      {"an oversized source", {"import", Path("big.kce"), "--yes", "--store", second}, kKce},
      {"an oversized .kce to import into",
       {"import", Path("station.kce"), "--yes", "--into", Path("big.kce"), "--store", second},
       kKce},
      {"an oversized .kce to export into",
       {"export", "--to", Path("big.kce"), "--store", first},
       kKce},
      {"an oversized .kce to show", {"show", Path("big.kce")}, kKce},
      {"an oversized store to import into",
       {"import", Path("station.kce"), "--yes", "--store", big},
       kStore},
      {"an oversized store to export", {"export", "--to", Path("out.kce"), "--store", big}, kStore},
      {"an oversized store to show", {"show", "system", "--store", big}, kStore},
      {"an oversized store to add a board to",
       {"system", "add", "--store", big, "--number", "1", "--name", "Bench"},
       kStore},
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
       {"export", "--to", In("plain", "x.kce"), "--store", first},
       "x.kce"},
      {"a template file to export into in a folder that is a file",
       {"export", "--to", In("plain", "x.ini"), "--store", first},
       "x.ini"},
      {"a .kce to import into in a folder that is a file",
       {"import", station, "--yes", "--into", In("plain", "x.kce"), "--store", first},
       "x.kce"},
      {"a template file to import into in a folder that is a file",
       {"import", station, "--yes", "--into", In("plain", "x.ini"), "--store", first}},
      {"a store to import into in a folder that is a file",
       {"import", station, "--yes", "--store", In("plain", "system.json")}},
      {"a store to add a board to in a folder that is a file",
       {"system", "add", "--store", In("plain", "system.json"), "--number", "1"},
       "system.json"},
      {"a .kce to export into in a folder that does not exist",
       {"export", "--to", In("missing", "x.kce"), "--store", first},
       "x.kce"},
      {"a template file to export into in a folder that does not exist",
       {"export", "--to", In("missing", "x.ini"), "--store", first},
       "x.ini"},
      {"a .kce to import into in a folder that does not exist",
       {"import", station, "--yes", "--into", In("missing", "x.kce"), "--store", first},
       "x.kce"},
      {"a template file to import into in a folder that does not exist",
       {"import", station, "--yes", "--into", In("missing", "x.ini"), "--store", first}},
      {"a store to import into in a folder that does not exist",
       {"import", station, "--yes", "--store", In("missing", "system.json")}},
      {"a store to import into that cannot be locked",
       {"import", station, "--yes", "--store", In("stuck", "system.json")},
       "system.json.lock"},
      {"a store to import into that cannot be locked, without a backup",
       {"import", station, "--yes", "--store", In("stuck", "system.json"), "--no-backup"},
       "system.json.lock"},
      {"a store to add a board to that cannot be locked",
       {"system", "add", "--store", In("stuck", "system.json"), "--number", "1"},
       "system.json.lock"},
  });
}

#if !defined(_WIN32)

// Root writes into any folder: as root the test runs orvale as nobody.
TEST_F(OrvaleBadInput, AReadOnlyFolderIsNoPlaceToWrite) {
  TwoStations();
  fs::create_directory(fs::path(Path("locked")));
  CopyFileTo(Path("second.json"), In("locked", "system.json"));
  for (const char* name : {"x.kce", "x.ini", "kept.kce"})
    ASSERT_EQ(Orvale({"export", "--to", In("locked", name), "--store", Path("second.json")}).status,
              0);
  // A backup of kept.kce to restore.
  ASSERT_EQ(Orvale({"import", Path("station.kce"), "--yes", "--into", In("locked", "kept.kce"),
                    "--store", Path("first.json")})
                .status,
            0);
  std::string backup;
  for (const auto& entry : fs::directory_iterator(fs::path(UserBackups())))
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
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(UserBackups())))
      ASSERT_EQ(chown(entry.path().c_str(), NobodyUid(), -1), 0);
    ASSERT_EQ(chown(UserBackups().c_str(), NobodyUid(), -1), 0);
  }
  chmod(UserBackups().c_str(), 0700);
  ChildOptions options;
  if (geteuid() == 0) options.user = "nobody";
  const std::string first = Path("first.json");
  const std::string station = Path("station.kce");
  ExpectEachRefused(
      {
          {"a .kce to export into",
           {"export", "--to", In("locked", "x.kce"), "--store", first},
           "x.kce"},
          {"a template file to export into",
           {"export", "--to", In("locked", "x.ini"), "--store", first},
           "x.ini"},
          {"a .kce to import into",
           {"import", station, "--yes", "--into", In("locked", "x.kce"), "--store", first},
           "x.kce"},
          {"a template file to import into",
           {"import", station, "--yes", "--into", In("locked", "x.ini"), "--store", first},
           "x.ini"},
          {"a store to import into",
           {"import", station, "--yes", "--store", In("locked", "system.json")}},
          {"a store to import into without a backup",
           {"import", station, "--yes", "--store", In("locked", "system.json"), "--no-backup"},
           "system.json"},
          {"a store to add a board to",
           {"system", "add", "--store", In("locked", "system.json"), "--number", "1"},
           "system.json"},
          {"a .kce to restore", {"restore", backup, "--store", first}, "kept.kce"},
      },
      options);
  chmod(Path("locked").c_str(), 0755);
}

#endif

}  // namespace
}  // namespace ks::testing
