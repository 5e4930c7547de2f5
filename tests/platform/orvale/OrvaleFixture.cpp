/*
 * Gives the orvale tests their surroundings and runs the program inside them. Building the fixture
 * points the user's state folder into the test's own folder and, unless told not to, registers the
 * services folder, so both are in place before the first run. Boards enter a store through the
 * program itself, and results are read back either from its JSON output or straight from the store
 * file, without relying on the program's own report.
 */
#include "OrvaleFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include <sstream>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

#include "../ovs/StoreFiles.h"
#include "Orvale.h"

namespace ks::testing {

ScopedSetting::ScopedSetting(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
#if defined(_WIN32)
  // The C runtime keeps its own copy of the environment, which getenv reads, beside the one Win32
  // calls read; both are set.
  SetEnvironmentVariableA(name_.c_str(), value.c_str());
  _putenv_s(name_.c_str(), value.c_str());
#else
  setenv(name_.c_str(), value.c_str(), 1);
#endif
}

ScopedSetting::~ScopedSetting() {
#if defined(_WIN32)
  // A null value removes the variable here; for _putenv_s below, an empty string does.
  SetEnvironmentVariableA(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
  _putenv_s(name_.c_str(), previous_ ? previous_->c_str() : "");
#else
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
#endif
}

namespace {

#if defined(_WIN32)
constexpr char kStateSetting[] = "LOCALAPPDATA";
#else
constexpr char kStateSetting[] = "XDG_STATE_HOME";
#endif

}  // namespace

// Ends in a separator, so a prefix comparison matches only paths inside the folder.
std::string OrvaleTest::UserBackups() const {
  const char separator = PathSeparator();
  return Path("state") + separator + "orvale" + separator + "backups" + separator;
}

// state_ is declared after folder, so the path exists when it is built, and the environment is
// restored before the folder goes.
OrvaleTest::OrvaleTest(bool registerServices) : state_(kStateSetting, folder.Path() + "state") {
  if (registerServices)
    registry.SetString(kInstallationKey, "SelfRegisteredOvsPath",
                       ExecutableFolder() + "ovs" + PathSeparator());
}

std::string OrvaleTest::Program() {
#if defined(_WIN32)
  return ExecutableFolder() + "orvale.exe";
#else
  return ExecutableFolder() + "orvale";
#endif
}

ChildResult OrvaleTest::Orvale(const std::vector<std::string>& arguments,
                               const ChildOptions& options) {
  // English unless a test says otherwise, whatever the machine's setting.
  std::vector<std::string> all = arguments;
  bool language = false;
  for (const std::string& argument : arguments) language = language || argument == "--lang";
  // Goes in front, so it stands before the command and its options.
  if (!language) all.insert(all.begin(), {"--lang", "en"});
  return RunChild(Program(), all, options);
}

// Runs in the test's process, so call failures set up here and a changed user apply to it. Input
// is empty: a question would meet end of input.
ChildResult OrvaleTest::OrvaleHere(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  orvale::Console console{out, err, in, false};
  std::vector<std::string> all = {"--lang", "en"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  ChildResult result;
  result.status = orvale::RunOrvale(all, console);
  result.out = out.str();
  result.err = err.str();
  return result;
}

void OrvaleTest::AddBoards(const std::string& store, const std::vector<BoardSpec>& boards) {
  for (const BoardSpec& board : boards) {
    std::vector<std::string> arguments = {"system", "add",      "--store",
                                          store,    "--number", std::to_string(board.number),
                                          "--name", board.name};
    for (const std::string& setting : board.settings) {
      arguments.push_back("--set");
      arguments.push_back(setting);
    }
    const ChildResult added = Orvale(arguments);
    // A board that fails is recorded, and the remaining ones are still added.
    EXPECT_EQ(added.status, 0) << added.Both();
  }
}

#if !defined(_WIN32)
unsigned NobodyUid() {
  const struct passwd* entry = getpwnam(kNobody);
  return entry ? entry->pw_uid : 65534u;
}

ChildOptions AsNobody(std::vector<std::string> environment) {
  ChildOptions options;
  options.environment = std::move(environment);
  // Only root can switch users.
  if (geteuid() == 0) options.user = kNobody;
  return options;
}
#endif

// Board 0 comes from the program and serves as the pattern; the others are copied in JSON, which
// saves a child process per board. The store must not hold a board 0 yet.
void OrvaleTest::WriteStoreOfBoards(const std::string& store, int count) {
  AddBoards(store, {{0, "Board 0", {"prop57=1000"}}});
  nlohmann::json document = nlohmann::json::parse(*FileBytes(store));
  // A copy, because push_back below may move the array's elements.
  const nlohmann::json first = document["items"][0];
  for (int n = 1; n < count; ++n) {
    nlohmann::json item = first;
    char id[64];
    // Six hex digits of n keep the ids distinct: n = 26 gives {1D00001A-...}.
    std::snprintf(id, sizeof id, "{1D%06X-2001-3001-4041-424344454601}", n);
    item["id"] = id;
    item["ints"]["0x58C00013"] = n;
    item["ints"]["0x58C00057"] = 1000 + n;
    item["texts"]["0xB8C00048"] = "Board " + std::to_string(n);
    document["items"].push_back(item);
  }
  WriteBytes(store, document.dump(2) + "\n");
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets two listings be compared.
  std::sort(names.begin(), names.end());
  return names;
}

int64_t OrvaleTest::StoreInt(const std::string& store, int number, const std::string& property) {
  // A missing or unparsable file gives a discarded value instead of an exception, and so ends in
  // -1000.
  const nlohmann::json document =
      nlohmann::json::parse(FileBytes(store).value_or(""), nullptr, false);
  if (!document.is_object()) return -1000;
  for (const nlohmann::json& item : document["items"]) {
    const nlohmann::json& ints = item["ints"];
    if (ints.value("0x58C00013", -1) == number) return ints.value(property, -1000);
  }
  return -1000;
}

nlohmann::json OrvaleTest::Document(const ChildResult& result) {
  return nlohmann::json::parse(result.out, nullptr, false);
}

nlohmann::json OrvaleTest::Boards(const std::string& place, const std::string& store) {
  std::vector<std::string> arguments = {"show", place, "--json"};
  if (!store.empty()) arguments.insert(arguments.end(), {"--store", store});
  const ChildResult shown = Orvale(arguments);
  // A failed run is recorded, and without a JSON object the caller gets an empty array.
  EXPECT_EQ(shown.status, 0) << shown.Both();
  const nlohmann::json document = Document(shown);
  return document.is_object() ? document["boards"] : nlohmann::json::array();
}

nlohmann::json OrvaleTest::Board(const nlohmann::json& boards, int number) {
  for (const nlohmann::json& board : boards)
    if (board["number"] == number) return board;
  ADD_FAILURE() << "no board " << number << " in " << boards.dump();
  return nlohmann::json::object();
}

// Boards pair by prop57: 5 sends GPIB0 to GPIB3, 6 sends GPIB1 to GPIB2.
void OrvaleTest::TwoStations() {
  AddBoards(Path("first.json"),
            {{0, "Bench A", {"prop57=5", "prop14=1", "prop4B=8", "prop52=3", "prop53=4"}},
             {1, "Bench B", {"prop57=6", "prop14=2", "prop52=7"}}});
  const ChildResult exported =
      Orvale({"export", "--to", Path("station.kce"), "--store", Path("first.json")});
  // A failure here leaves only this method, before second.json is made; the calling test goes on.
  ASSERT_EQ(exported.status, 0) << exported.Both();
  AddBoards(Path("second.json"),
            {{2, "Rack 2", {"prop57=6", "prop14=11"}}, {3, "Rack 3", {"prop57=5", "prop14=12"}}});
}

}  // namespace ks::testing
