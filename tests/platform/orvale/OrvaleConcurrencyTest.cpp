// Many orvale processes writing one live system at once: imports, system
// set, renames, removes and adds. Every writer holds the live system's
// lock from its read to its commit, so none undoes what another committed:
// each command that exits 0 has its change in the store at the end, and ten
// adds of one board number leave one board of that number. Natively, kill
// -9 at any moment of an import or a restore leaves the store as it was
// before or after, and the next run works.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "ovs/StoreHold.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class OrvaleConcurrency : public OrvaleTest {
 protected:
  // The store's boards by number: ints and texts.
  std::map<int, Json> StoreBoards(const std::string& path) {
    std::map<int, Json> boards;
    const Json document = Json::parse(FileBytes(path).value_or(""), nullptr, false);
    if (!document.is_object()) return boards;
    for (const Json& item : document["items"])
      boards[item["ints"].value("0x58C00013", -1)].push_back(item);
    return boards;
  }
};

TEST_F(OrvaleConcurrency, EveryKindOfWriterAtOnceLosesNothing) {
#if defined(_WIN32)
  const int imports = 4, sets = 4, renames = 2, removes = 2, adds = 2, sameAdds = 3;
#else
  const int imports = 12, sets = 12, renames = 6, removes = 6, adds = 6, sameAdds = 8;
#endif
  TwoStations();
  const std::string store = Path("busy.json");
  WriteStoreOfBoards(store, imports + sets + renames + removes);
  const std::string kce = Path("station.kce");

  struct Command {
    std::vector<std::string> arguments;
    std::function<void(const std::map<int, Json>&)> landed;
    ChildResult result = {};
  };
  std::vector<Command> commands;
  int board = 0;
  const auto ints = [](const std::map<int, Json>& boards, int number) {
    const auto found = boards.find(number);
    return found == boards.end() ? Json() : found->second[0]["ints"];
  };
  for (int i = 0; i < imports; ++i, ++board) {
    const int to = board;
    commands.push_back({{"import", kce, "--store", store, "--yes", "--no-backup", "--map",
                         "GPIB0=GPIB" + std::to_string(to), "--map", "GPIB1=none"},
                        [=](const std::map<int, Json>& boards) {
                          EXPECT_EQ(ints(boards, to)["0x58C00052"], 3) << "import into GPIB" << to;
                          EXPECT_EQ(ints(boards, to)["0x58C00053"], 4) << "import into GPIB" << to;
                        }});
  }
  for (int i = 0; i < sets; ++i, ++board) {
    const int at = board;
    commands.push_back({{"system", "set", "--store", store, "--number", std::to_string(at), "--set",
                         "prop52=" + std::to_string(100 + at)},
                        [=](const std::map<int, Json>& boards) {
                          EXPECT_EQ(ints(boards, at)["0x58C00052"], 100 + at)
                              << "set of GPIB" << at;
                        }});
  }
  for (int i = 0; i < renames; ++i, ++board) {
    const int at = board;
    commands.push_back({{"system", "set", "--store", store, "--number", std::to_string(at),
                         "--name", "Renamed " + std::to_string(at)},
                        [=](const std::map<int, Json>& boards) {
                          const auto found = boards.find(at);
                          ASSERT_NE(found, boards.end());
                          EXPECT_EQ(found->second[0]["texts"]["0xB8C00048"],
                                    "Renamed " + std::to_string(at));
                        }});
  }
  for (int i = 0; i < removes; ++i, ++board) {
    const int at = board;
    commands.push_back({{"system", "remove", "--store", store, "--number", std::to_string(at)},
                        [=](const std::map<int, Json>& boards) {
                          EXPECT_EQ(boards.count(at), 0u) << "removal of GPIB" << at;
                        }});
  }
  for (int i = 0; i < adds; ++i) {
    const int at = 60 + i;
    commands.push_back({{"system", "add", "--store", store, "--number", std::to_string(at),
                         "--name", "Added " + std::to_string(at)},
                        [=](const std::map<int, Json>& boards) {
                          EXPECT_EQ(boards.count(at), 1u) << "addition of GPIB" << at;
                        }});
  }
  for (int i = 0; i < sameAdds; ++i)
    commands.push_back({{"system", "add", "--store", store, "--number", "90"}, nullptr});

  std::vector<std::thread> threads;
  for (Command& command : commands)
    threads.emplace_back([&command, this] { command.result = Orvale(command.arguments); });
  for (std::thread& thread : threads) thread.join();

  const std::map<int, Json> boards = StoreBoards(store);
  int addedNinety = 0;
  for (const Command& command : commands) {
    SCOPED_TRACE(command.arguments[0] + " " + command.arguments[1]);
    if (!command.landed) {
      addedNinety += command.result.status == 0;
      continue;
    }
    EXPECT_EQ(command.result.status, 0) << command.result.Both();
    if (command.result.status == 0) command.landed(boards);
  }
  EXPECT_EQ(addedNinety, 1) << "one of the adds of GPIB90 made it, the others were refused";
  ASSERT_EQ(boards.count(90), 1u);
  EXPECT_EQ(boards.at(90).size(), 1u) << "one board numbered 90";
}

// Two imports that start while the live system is busy both read it only
// once it is free, one after the other: each lands, neither undoes the
// other. (Without the writer's lock both would read first and wait at their
// commit, and the second would write back what the first changed.)
TEST_F(OrvaleConcurrency, TwoImportsThatWaitForABusyStoreBothLand) {
  TwoStations();
  const std::string store = Path("second.json");
  std::unique_ptr<ovs::StoreHold> busy;
  ASSERT_EQ(ovs::StoreHold::Take(store, 0, {}, &busy), S_OK);
  ChildResult first;
  ChildResult second;
  std::thread one([&] {
    first = Orvale({"import", Path("station.kce"), "--store", store, "--yes", "--map",
                    "GPIB0=GPIB2", "--map", "GPIB1=none"});
  });
  std::thread two([&] {
    second = Orvale({"import", Path("station.kce"), "--store", store, "--yes", "--map",
                     "GPIB1=GPIB3", "--map", "GPIB0=none"});
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  busy.reset();
  one.join();
  two.join();
  ASSERT_EQ(first.status, 0) << first.Both();
  ASSERT_EQ(second.status, 0) << second.Both();
  EXPECT_NE(first.err.find("Waiting for another orvale"), std::string::npos) << first.err;
  EXPECT_EQ(StoreInt(store, 2, "0x58C00052"), 3) << "Bench A's settings";
  EXPECT_EQ(StoreInt(store, 3, "0x58C00052"), 7) << "Bench B's settings";
}

#if !defined(_WIN32)

// kill -9 at random moments of imports and restores of a 100-board store:
// the store is always either as before or as after, and the next run works
// and leaves nothing of the killed ones beside the store.
TEST_F(OrvaleConcurrency, AKillAtAnyMomentLeavesTheStoreBeforeOrAfter) {
  const std::string store = Path("big.json");
  WriteStoreOfBoards(store, 100);
  WriteStoreOfBoards(Path("bench.json"), 100);
  for (int n = 0; n < 100; ++n)
    ASSERT_EQ(Orvale({"system", "set", "--store", Path("bench.json"), "--number", std::to_string(n),
                      "--set", "prop52=7"})
                  .status,
              0);
  ASSERT_EQ(Orvale({"export", "--to", Path("bench.kce"), "--store", Path("bench.json")}).status, 0);
  const std::string before = *FileBytes(store);
  const std::vector<std::string> import = {
      "--lang",  "en",  "import", Path("bench.kce"), "--yes",
      "--store", store, "--yes",  "--backup-dir",    Path("backups")};
  ASSERT_EQ(RunChild(Program(), import).status, 0);
  const std::string after = *FileBytes(store);
  ASSERT_NE(before, after);
  std::string backup;
  for (const auto& entry : fs::directory_iterator(fs::path(Path("backups"))))
    if (entry.path().extension() == ".kce") backup = entry.path().string();
  ASSERT_FALSE(backup.empty());
  const std::vector<std::string> restore = {"--lang",  "en",  "restore",      backup,
                                            "--store", store, "--backup-dir", Path("backups"),
                                            "--keep",  "100"};
  // A restore that runs to its end writes the backup's boards as the store
  // writes a document, not byte for byte as the store was written here.
  WriteBytes(store, after);
  ASSERT_EQ(RunChild(Program(), restore).status, 0);
  const std::string restored = *FileBytes(store);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 120);
  for (int round = 0; round < 24; ++round) {
    const bool restoring = round % 2 == 1;
    const std::string& from = restoring ? after : before;
    const std::string& to = restoring ? restored : after;
    WriteBytes(store, from);
    RunningChild child(Program(), restoring ? restore : import);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    child.Signal(SIGKILL);
    child.Wait();
    const std::string now = *FileBytes(store);
    EXPECT_TRUE(now == from || now == to) << "round " << round;
  }
  // The next run that writes the store sweeps what the killed ones left.
  WriteBytes(store, before);
  const ChildResult again = RunChild(Program(), import);
  EXPECT_EQ(again.status, 0) << again.Both();
  EXPECT_EQ(*FileBytes(store), after);
  for (const std::string& name : FolderNames(Path("")))
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " was left beside the store";
}

#endif

}  // namespace
}  // namespace ks::testing
