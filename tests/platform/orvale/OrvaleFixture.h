// What the tests of the orvale program share: a private folder for stores
// and files, the machine's registry for the test (naming the configuration
// services, so that orvale registers nothing itself), the built program run
// as a child process, and the boards of a place as `orvale show --json`
// reports them.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFolders.h"
#include "TestRegistry.h"

namespace ks::testing {

inline constexpr char kInstallationKey[] = "Software\\Kestrune\\Orvale";
inline constexpr char kPolicyKey[] = "SOFTWARE\\Kestrune\\KS-488.2M";
inline constexpr char kPolicyValue[] = "RequireAdminToModifyOVS";

inline constexpr char kNoInterfaces[] =
    "Cannot import GPIB settings to system with no GPIB interfaces present.";
inline constexpr char kNoPermission[] =
    "Cannot import GPIB settings due to insufficient permissions.";

// The names a folder holds, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

#if !defined(_WIN32)
// The unprivileged user the attacks run as, and its user id.
inline constexpr char kNobody[] = "nobody";
unsigned NobodyUid();
// Options that run a child as nobody when the test runs as root (as the
// test's user otherwise).
ChildOptions AsNobody(std::vector<std::string> environment = {});
#endif

// A board as `orvale system add` puts it into a store.
struct BoardSpec {
  int number;
  std::string name;
  std::vector<std::string> settings;  // "prop57=5", ...
};

// Sets an environment variable of the test's process (which its children
// inherit) until the object goes.
class ScopedSetting {
 public:
  ScopedSetting(std::string name, const std::string& value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

class OrvaleTest : public ::testing::Test {
 public:
  // The board of that number from a `show --json` board list.
  static nlohmann::json Board(const nlohmann::json& boards, int number);

 protected:
  // With `registerServices` false the registry names no services folder.
  explicit OrvaleTest(bool registerServices = true);

  std::string Path(const std::string& name) const { return folder.Path() + name; }
  static std::string Program();

  ChildResult Orvale(const std::vector<std::string>& arguments, const ChildOptions& options = {});
  // orvale's command core in this process (English, no terminal).
  ChildResult OrvaleHere(const std::vector<std::string>& arguments);
  // `orvale system add` of each board into the store `store`.
  void AddBoards(const std::string& store, const std::vector<BoardSpec>& boards);
  // A store of boards 0 to count - 1, each as `system add` makes it, named
  // "Board n" with prop57 = 1000 + n (so that no source board pairs with
  // one by the module's rules unless mapped); written at once.
  void WriteStoreOfBoards(const std::string& store, int count);
  // The boards of `place` (with --store `store` for "system") by number.
  nlohmann::json Boards(const std::string& place, const std::string& store = "");
  // Standard output as one JSON document (null when it is none).
  static nlohmann::json Document(const ChildResult& result);
  // An int property ("0x58C00052") of board `number` as the store file
  // holds it; -1000 when there is none.
  int64_t StoreInt(const std::string& store, int number, const std::string& property);

  // The two stores of the story: "first.json" with boards 0 and 1, exported
  // to "station.kce"; "second.json" with boards 2 and 3 whose prop57 values
  // pair them the other way round.
  void TwoStations();

  // The user's own folder of backups of files (in the test's folder: the
  // user's state folder is pointed there).
  std::string UserBackups() const;

  TempFolder folder;
  TestMachineRegistry registry;

 private:
  ScopedSetting state_;
};

}  // namespace ks::testing
