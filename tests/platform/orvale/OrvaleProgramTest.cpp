// The orvale program end to end, run as a child process as a person runs
// it: export from one live system into a .kce and import into another whose
// boards are numbered differently; dry runs that write nothing; --map; a
// second import that changes and writes nothing; the module's refusals with
// its messages and statuses in words; corrupt files; --help everywhere.
#include <windows.h>

#include <chrono>
#include <filesystem>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "orvale/TextConversion.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::json;

// The board GPIB<to> of `boards` carries GPIB<from>'s settings and keeps
// its own identity (name, prop57, prop14).
void ExpectArrived(const Json& boards, int to, const std::string& name, int prop57, int prop14) {
  const Json board = OrvaleTest::Board(boards, to);
  EXPECT_EQ(board["name"], name);
  EXPECT_EQ(board["prop57"], prop57);
  EXPECT_EQ(board["prop14"], prop14);
}

class OrvaleProgram : public OrvaleTest {};

TEST_F(OrvaleProgram, ExportThenImportAcrossTwoLiveSystems) {
  TwoStations();
  // The .kce names the provider's stream and keeps it as lines.
  const Json kce = Json::parse(*FileBytes(Path("station.kce")));
  const Json& stream = kce["streams"]["{D0E55DC3-A916-11D3-8C1D-0050409FD5A6}"];
  EXPECT_EQ(stream["encoding"], "text");
  EXPECT_EQ(stream["lines"][0], "[gpib0]");
  EXPECT_NE(std::find(stream["lines"].begin(), stream["lines"].end(), "nameText = \"Bench B\""),
            stream["lines"].end());
  const Json shown = Boards(Path("station.kce"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Board(shown, 0)["name"], "Bench A");
  EXPECT_EQ(Board(shown, 0)["prop4B"], 8);

  const ChildResult imported =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json")});
  ASSERT_EQ(imported.status, 0) << imported.Both();
  // One progress line per board applied, as the pairing chose (prop57).
  EXPECT_NE(imported.out.find("applied GPIB0 (Bench A) -> GPIB3 (Rack 3)"), std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("applied GPIB1 (Bench B) -> GPIB2 (Rack 2)"), std::string::npos);

  const Json boards = Boards("system", Path("second.json"));
  ASSERT_EQ(boards.size(), 2u);
  ExpectArrived(boards, 3, "Rack 3", 5, 12);
  ExpectArrived(boards, 2, "Rack 2", 6, 11);
  // Settings that are no identity travel: prop52 and prop53 of Bench A.
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00052"), 3);
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C0004B"), 255) << "prop4B is identity";
  EXPECT_EQ(StoreInt(Path("second.json"), 2, "0x58C00052"), 7);
  const ChildResult dry =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json"), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << "everything arrived: " << dry.Both();
  // The source is untouched.
  ExpectArrived(Boards("system", Path("first.json")), 0, "Bench A", 5, 1);
}

TEST_F(OrvaleProgram, TheFieldsThatArriveAreTheOnesTheDryRunShowed) {
  TwoStations();
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const std::vector<std::string> names = FolderNames(folder.Path());
  const ChildResult dry = Orvale({"import", Path("station.kce"), "--yes", "--store",
                                  Path("second.json"), "--dry-run", "--json"});
  EXPECT_EQ(dry.status, 3) << "changes pending: " << dry.Both();
  EXPECT_EQ(FileBytes(Path("second.json")), store) << "a dry run writes nothing";
  EXPECT_EQ(FolderNames(folder.Path()), names) << "and leaves nothing behind";

  const Json plan = Document(dry);
  ASSERT_TRUE(plan.is_object()) << dry.out;
  EXPECT_EQ(plan["dry_run"], true);
  EXPECT_EQ(plan["changed"], true);
  EXPECT_EQ(plan["destination"], "system");
  EXPECT_EQ(plan["status"], Json({{"name", "S_OK"}, {"value", "0x00000000"}}));
  EXPECT_EQ(plan["message"], nullptr);
  EXPECT_EQ(plan["pairs"], Json::parse(R"([{"source": "GPIB0", "destination": "GPIB3"},
                                           {"source": "GPIB1", "destination": "GPIB2"}])"));
  EXPECT_EQ(plan["changes"], Json::parse(R"([
      {"board": "GPIB2", "fields": [{"field": "prop52", "before": 0, "after": 7}]},
      {"board": "GPIB3", "fields": [{"field": "prop52", "before": 0, "after": 3},
                                    {"field": "prop53", "before": 0, "after": 4}]}])"))
      << plan["changes"].dump();

  const ChildResult imported =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json"), "--json"});
  ASSERT_EQ(imported.status, 0) << imported.Both();
  const Json done = Document(imported);
  EXPECT_EQ(done["dry_run"], false);
  EXPECT_EQ(done["changed"], true);
  EXPECT_EQ(done["changes"], plan["changes"]);
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
}

TEST_F(OrvaleProgram, ASecondImportChangesNothingAndWritesNothing) {
  TwoStations();
  const struct {
    const char* what;
    std::vector<std::string> into;  // the arguments naming the destination
    std::string file;               // and its file
  } cases[] = {
      {"the live system", {"--store", Path("second.json")}, Path("second.json")},
      {"a new template file", {"--into", Path("boards.tpl")}, Path("boards.tpl")},
      {"a new .kce", {"--into", Path("copy.kce")}, Path("copy.kce")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"import", Path("station.kce"), "--yes", "--json"};
    arguments.insert(arguments.end(), c.into.begin(), c.into.end());
    const ChildResult first = Orvale(arguments);
    ASSERT_EQ(first.status, 0) << first.Both();
    EXPECT_EQ(Document(first)["changed"], true);

    const std::optional<std::string> bytes = FileBytes(c.file);
    ASSERT_TRUE(bytes);
    fs::last_write_time(c.file, fs::file_time_type::clock::now() - std::chrono::hours(24));
    const auto old = fs::last_write_time(c.file);  // as the file system keeps it
    const ChildResult second = Orvale(arguments);
    EXPECT_EQ(second.status, 0) << second.Both();
    const Json document = Document(second);
    EXPECT_EQ(document["changed"], false);
    EXPECT_EQ(document["changes"], Json::array());
    EXPECT_EQ(FileBytes(c.file), bytes);
    EXPECT_EQ(fs::last_write_time(c.file), old) << "not rewritten";
  }
  // The template file got both boards under their own numbers.
  const Json boards = Boards(Path("boards.tpl"));
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(Board(boards, 1)["name"], "Bench B");
}

TEST_F(OrvaleProgram, MapSendsBoardsWhereItSays) {
  TwoStations();
  const ChildResult imported =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json"), "--map",
              "GPIB0=GPIB2", "--map", "gpib1=none", "--json"});
  ASSERT_EQ(imported.status, 0) << imported.Both();
  EXPECT_EQ(Document(imported)["pairs"],
            Json::parse(R"([{"source": "GPIB0", "destination": "GPIB2"},
                            {"source": "GPIB1", "destination": null}])"));
  const Json boards = Boards("system", Path("second.json"));
  ExpectArrived(boards, 2, "Rack 2", 6, 11);
  EXPECT_EQ(StoreInt(Path("second.json"), 2, "0x58C00052"), 3) << "Bench A's settings";
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00052"), 0) << "GPIB1 was left out";
}

TEST_F(OrvaleProgram, AMapThatNamesNoBoardChangesNothing) {
  TwoStations();
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const struct {
    std::vector<std::string> maps;
    const char* says;
    int status;  // 2 for a map that is no map at all
  } cases[] = {
      {{"GPIB7=GPIB2"}, "the source has no board GPIB7 (its boards: GPIB0, GPIB1)", 1},
      {{"GPIB0=GPIB9"}, "the destination has no board GPIB9 (its boards: GPIB2, GPIB3)", 1},
      {{"GPIB0=GPIB2", "GPIB1=GPIB2"}, "GPIB2 is chosen for both GPIB0 and GPIB1", 1},
      {{"GPIB0"}, "expected SOURCE=DESTINATION", 2},
      {{"Bench=GPIB2"}, "expected SOURCE=DESTINATION", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> arguments = {"import", Path("station.kce"), "--yes", "--store",
                                          Path("second.json")};
    for (const std::string& map : c.maps) arguments.insert(arguments.end(), {"--map", map});
    const ChildResult refused = Orvale(arguments);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(FileBytes(Path("second.json")), store);
  }
}

TEST_F(OrvaleProgram, ALiveSystemWithoutBoardsRefusesWithTheModulesMessage) {
  TwoStations();
  const std::string empty = Path("empty.json");
  WriteBytes(empty, "{\"version\": 1, \"items\": []}\n");
  const ChildResult refused = Orvale({"import", Path("station.kce"), "--yes", "--store", empty});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(kNoInterfaces), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("PC_E_NO_INTERFACES (0x8004041A)"), std::string::npos);
  EXPECT_EQ(FileBytes(empty), std::string("{\"version\": 1, \"items\": []}\n"))
      << "nothing was written";

  // The same in the JSON document, and as a dry run.
  for (const char* dry : {"--json", "--dry-run"}) {
    const ChildResult json =
        Orvale({"import", Path("station.kce"), "--yes", "--store", empty, "--json", dry});
    EXPECT_EQ(json.status, 1);
    const Json document = Document(json);
    EXPECT_EQ(document["changed"], false);
    EXPECT_EQ(document["status"], Json({{"name", "PC_E_NO_INTERFACES"}, {"value", "0x8004041A"}}));
    EXPECT_EQ(document["message"], kNoInterfaces);
  }
}

// The message comes in the language orvale registered the module for:
// the satellite's string 152.
TEST_F(OrvaleProgram, TheModulesMessageComesInTheChosenLanguage) {
  TwoStations();
  WriteBytes(Path("empty.json"), "{\"version\": 1, \"items\": []}\n");
  const struct {
    const char* lang;
    const char* satellite;
  } cases[] = {
      {"ja", "ksGPIBpcjpn.dll"}, {"1042", "ksGPIBpckor.dll"}, {"zh_CN.UTF-8", "ksGPIBpcchs.dll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    HMODULE satellite = LoadLibraryExA((ExecutableFolder() + c.satellite).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(satellite, nullptr);
    WCHAR text[96] = {};
    const int length = LoadStringW(satellite, 152, text, 96);
    FreeLibrary(satellite);
    ASSERT_GT(length, 0);
    const std::string expected = orvale::Utf8FromWide(text, static_cast<size_t>(length));
    const ChildResult refused = Orvale({"--lang", c.lang, "import", Path("station.kce"), "--yes",
                                        "--store", Path("empty.json"), "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Document(refused)["message"], expected);
#if !defined(_WIN32)
    // Without --lang, the environment's language.
    ChildOptions options;
    options.environment = {std::string("LC_ALL=") + c.lang, "LANG=en_US.UTF-8"};
    const ChildResult fromEnvironment = RunChild(
        Program(),
        {"import", Path("station.kce"), "--yes", "--store", Path("empty.json"), "--json"}, options);
    if (std::string(c.lang).find_first_not_of("0123456789") != std::string::npos) {
      EXPECT_EQ(Document(fromEnvironment)["message"], expected);
    }
#endif
  }
}

TEST_F(OrvaleProgram, ACorruptKceIsRefusedWithItsName) {
  TwoStations();
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  WriteBytes(Path("broken.kce"), "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": [");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"import", Path("broken.kce"), "--yes", "--store",
                                 Path("second.json")},
        std::vector<std::string>{"show", Path("broken.kce")}}) {
    const ChildResult refused = Orvale(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(Path("broken.kce") + ": not valid JSON"), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(FileBytes(Path("second.json")), store);
  // A corrupt store names its file too, and is not overwritten.
  WriteBytes(Path("second.json"), "{\"version\": 1, \"items\": 5}");
  const ChildResult corrupt =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("second.json")});
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_NE(corrupt.err.find(Path("second.json")), std::string::npos) << corrupt.err;
  EXPECT_EQ(FileBytes(Path("second.json")), "{\"version\": 1, \"items\": 5}");
}

TEST_F(OrvaleProgram, TemplateFilesAreSourcesAndDestinationsToo) {
  TwoStations();
  const ChildResult exported =
      Orvale({"export", "--to", Path("first.tpl"), "--store", Path("first.json")});
  ASSERT_EQ(exported.status, 0) << exported.Both();
  EXPECT_EQ(Boards(Path("first.tpl")), Boards(Path("station.kce")));
  // Exported again over it: written anew, not paired with what it held.
  const ChildResult again =
      Orvale({"export", "--to", Path("first.tpl"), "--from", Path("station.kce")});
  ASSERT_EQ(again.status, 0) << again.Both();
  EXPECT_EQ(Boards(Path("first.tpl")), Boards(Path("station.kce")));

  const ChildResult imported =
      Orvale({"import", Path("first.tpl"), "--yes", "--store", Path("second.json")});
  ASSERT_EQ(imported.status, 0) << imported.Both();
  ExpectArrived(Boards("system", Path("second.json")), 3, "Rack 3", 5, 12);
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
}

TEST_F(OrvaleProgram, ShowListsTheBoardsAPairingUses) {
  AddBoards(Path("one.json"), {{4, "Scope", {"prop57=9", "prop14=3", "prop4B=12"}}});
  const ChildResult table = Orvale({"show", "system", "--store", Path("one.json")});
  ASSERT_EQ(table.status, 0) << table.Both();
  EXPECT_NE(table.out.find("prop57 (227)  prop14 (106)  prop4B (108)"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("GPIB4   Scope  xxx.xxx.xxx.xxx  9             3             12"),
            std::string::npos)
      << table.out;
  const ChildResult json = Orvale({"show", "system", "--store", Path("one.json"), "--json"});
  Json document = Document(json);
  const Json fields = document["boards"][0]["fields"];
  document["boards"][0].erase("fields");
  EXPECT_EQ(document, Json::parse(R"({"format": "orvale-show", "version": 1, "place": "system",
      "kind": "system", "boards": [
      {"board": "GPIB4", "number": 4, "name": "Scope", "address": "xxx.xxx.xxx.xxx",
       "prop57": 9, "prop14": 3, "prop4B": 12}]})"));
  // Every field, identity fields and unnamed bytes too.
  EXPECT_EQ(fields.size(), 31u) << fields.dump();
  EXPECT_EQ(fields["prop57"], 9);
  EXPECT_EQ(fields["nameText"], "Scope");
  EXPECT_EQ(fields["byte110"], 1);
  EXPECT_EQ(fields["prop5A"], 13);
  // One board, every field, as text; --all does so for every board.
  const ChildResult one = Orvale({"show", "system", "gpib4", "--store", Path("one.json")});
  ASSERT_EQ(one.status, 0) << one.Both();
  for (const char* line :
       {"GPIB4 (Scope)", "  prop57 (227)        9", "  nameText (2)        \"Scope\"",
        "  byte226 (226)       0", "  prop5A (234)        13"})
    EXPECT_NE(one.out.find(line), std::string::npos) << line << "\n" << one.out;
  EXPECT_EQ(Orvale({"show", "system", "--all", "--store", Path("one.json")}).out, one.out);
  const ChildResult none = Orvale({"show", "system", "GPIB5", "--store", Path("one.json")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("holds no board GPIB5 (its boards: GPIB4)"), std::string::npos)
      << none.err;
  // Without --store, ORVALE_STORE names the live system's store.
  ChildOptions options;
  options.environment = {"ORVALE_STORE=" + Path("one.json")};
  EXPECT_EQ(Document(Orvale({"show", "system", "--json"}, options))["boards"],
            Document(json)["boards"]);
  const ChildResult missing = Orvale({"show", Path("nothing.kce")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(Path("nothing.kce") + ": no such file"), std::string::npos);
}

TEST_F(OrvaleProgram, SystemCommandsChangeAndRemoveBoards) {
  AddBoards(Path("one.json"), {{0, "Bench", {"prop57=1"}}});
  EXPECT_EQ(Orvale({"system", "add", "--store", Path("one.json"), "--number", "0"}).status, 1)
      << "one board per number";
  ChildResult set = Orvale({"system", "set", "--store", Path("one.json"), "--number", "0", "--name",
                            "Bench 2", "--set", "prop4B=0x20"});
  EXPECT_EQ(set.status, 0) << set.Both();
  EXPECT_EQ(Board(Boards("system", Path("one.json")), 0)["prop4B"], 32);
  EXPECT_EQ(Board(Boards("system", Path("one.json")), 0)["name"], "Bench 2");
  for (const char* wrong : {"prop4B=256", "speed=1", "prop57", "prop57=x"}) {
    const ChildResult refused =
        Orvale({"system", "set", "--store", Path("one.json"), "--number", "0", "--set", wrong});
    EXPECT_EQ(refused.status, 2) << wrong;
  }
  EXPECT_EQ(Orvale({"system", "remove", "--store", Path("one.json"), "--number", "0"}).status, 0);
  EXPECT_EQ(Boards("system", Path("one.json")), Json::array());
  EXPECT_EQ(Orvale({"system", "remove", "--store", Path("one.json"), "--number", "0"}).status, 1);
}

// Each command has its help, with only the exit statuses it has and an
// example; `orvale help COMMAND` is the same.
TEST_F(OrvaleProgram, EveryCommandHasHelpWithItsStatusesAndAnExample) {
  const struct {
    std::vector<std::string> command;
    std::vector<const char*> says;
    std::vector<const char*> saysNot;
  } cases[] = {
      {{},
       {"show", "diff", "export", "import", "backups", "restore", "system", "version", "help"},
       {}},
      {{"show"},
       {"0 shown; 1 an error; 2 the command line is wrong", "Example: orvale show"},
       {"--dry-run", "3 "}},
      {{"diff"}, {"3 they differ", "--by-number", "Example: orvale diff"}, {"--dry-run"}},
      {{"export"}, {"0 done; 1 an error; 2", "Example: orvale export"}, {"--dry-run", "3 "}},
      {{"import"},
       {"3 with --dry-run: changes are pending", "--skip", "Example: orvale import"},
       {}},
      {{"backups"}, {"Example: orvale backups"}, {"--dry-run"}},
      {{"restore"}, {"--dry-run", "3 with --dry-run", "Example: orvale restore"}, {}},
      {{"system"}, {"add", "set", "remove"}, {"--dry-run"}},
      {{"system", "add"}, {"--number", "Example: orvale system add"}, {"--dry-run", "3 "}},
      {{"system", "set"}, {"Example: orvale system set"}, {"--dry-run"}},
      {{"system", "remove"}, {"Example: orvale system remove"}, {"--dry-run", "--name"}},
      {{"version"}, {"Example: orvale version"}, {"--dry-run"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.command;
    arguments.push_back("--help");
    SCOPED_TRACE(arguments.front());
    const ChildResult help = Orvale(arguments);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
    for (const char* text : c.says)
      EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    for (const char* text : c.saysNot)
      EXPECT_EQ(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    std::vector<std::string> asked = {"help"};
    asked.insert(asked.end(), c.command.begin(), c.command.end());
    EXPECT_EQ(Orvale(asked).out, help.out);
  }
}

// The conventions of a command line: a wrong command line ends with exit
// status 2 and says what is wrong, with the nearest command or option for
// a near miss; the version says what runs.
TEST_F(OrvaleProgram, AWrongCommandLineEndsWithTwoAndANearMiss) {
  TwoStations();
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"shwo", "system"}, "unknown command 'shwo' (did you mean 'show'?)"},
      {{"show", "system", "--stroe", "x.json"},
       "unknown option --stroe for show (did you mean --store?)"},
      {{"import"}, "PLACE is required"},
      {{"import", "a.kce", "--keep", "0"}, "--keep takes a whole number of 1 or more"},
      {{"--lang", "fr", "show", "system"},
       "--lang fr: not one of the provider's languages (1033 or en, 1041 or ja, 1042 or ko, 2052 "
       "or zh)"},
      {{"show", "a", "b", "c"}, "not expected: c"},
      {{"system", "add", "--number", "256"}, "--number takes a board number from 0 to 255"},
      {{"help", "imprt"}, "no command 'imprt' (did you mean 'import'?)"},
      {{}, "no command given"},
      {{"import", Path("station.kce"), "--store", Path("second.json")},
       "without a terminal to ask, an import needs --yes to apply or --dry-run to show what would "
       "change"},
  };
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const ChildResult wrong = Orvale(c.arguments);
    EXPECT_EQ(wrong.status, 2) << wrong.Both();
    EXPECT_NE(wrong.err.find(c.says), std::string::npos) << wrong.err;
  }
  EXPECT_EQ(FileBytes(Path("second.json")), store);

  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"version"}}) {
    const ChildResult version = Orvale(asked);
    EXPECT_EQ(version.status, 0) << version.Both();
    EXPECT_EQ(version.out.rfind("orvale 2.7.3\nprovider KS-488.2 2.7.3 (", 0), 0u) << version.out;
  }
  const Json version = Document(Orvale({"version", "--json"}));
  EXPECT_EQ(version["format"], "orvale-version");
  EXPECT_EQ(version["provider"]["name"], "KS-488.2");
}

// --map takes several pairs at once, as the README writes it, and a PLACE
// after them stays the PLACE; pairs joined by commas too; --quiet leaves
// only the results and the errors.
TEST_F(OrvaleProgram, SeveralPairsAfterOneMapAndQuietRuns) {
  TwoStations();
  const ChildResult mapped =
      Orvale({"import", "--map", "GPIB0=GPIB2", "gpib1=gpib3", Path("station.kce"), "--store",
              Path("second.json"), "--yes", "--json"});
  ASSERT_EQ(mapped.status, 0) << mapped.Both();
  EXPECT_EQ(Document(mapped)["pairs"], Json::parse(R"([{"source": "GPIB0", "destination": "GPIB2"},
                            {"source": "GPIB1", "destination": "GPIB3"}])"));
  const ChildResult joined = Orvale({"import", Path("station.kce"), "--store", Path("second.json"),
                                     "--dry-run", "--json", "--map", "GPIB0=GPIB3,GPIB1=none"});
  EXPECT_EQ(joined.status, 3) << joined.Both();
  EXPECT_EQ(Document(joined)["pairs"], Json::parse(R"([{"source": "GPIB0", "destination": "GPIB3"},
                            {"source": "GPIB1", "destination": null}])"));
  const ChildResult quiet =
      Orvale({"-q", "import", Path("station.kce"), "--store", Path("first.json"), "--yes"});
  EXPECT_EQ(quiet.status, 0) << quiet.Both();
  EXPECT_EQ(quiet.Both(), "");
  const ChildResult failing = Orvale({"--quiet", "show", Path("missing.kce")});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, "");
  EXPECT_NE(failing.err.find("missing.kce: no such file"), std::string::npos);
}

// The module writes back every board it read, cut to what the record
// holds: a name of 150 bytes on a board outside the import's pairs comes
// back with 99. The import says so, as it says every field it changes.
TEST_F(OrvaleProgram, AnImportReportsEveryFieldItChangesOnEveryBoard) {
  TwoStations();
  const std::string store = Path("second.json");
  AddBoards(store, {{10, "Long", {}}});
  Json document = Json::parse(*FileBytes(store));
  const std::string longName(150, 'n');
  for (Json& item : document["items"])
    if (item["ints"]["0x58C00013"] == 10) item["texts"]["0xB8C00048"] = longName;
  WriteBytes(store, document.dump(2));
  const ChildResult imported = Orvale({"import", Path("station.kce"), "--store", store, "--yes",
                                       "--map", "GPIB0=GPIB3", "--map", "GPIB1=none", "--json"});
  ASSERT_EQ(imported.status, 0) << imported.Both();
  const Json changes = Document(imported)["changes"];
  Json gpib10;
  for (const Json& change : changes)
    if (change["board"] == "GPIB10") gpib10 = change;
  ASSERT_TRUE(gpib10.is_object()) << changes.dump(2);
  EXPECT_EQ(gpib10["fields"][0]["field"], "nameText");
  EXPECT_EQ(gpib10["fields"][0]["before"], longName);
  EXPECT_EQ(gpib10["fields"][0]["after"], std::string(99, 'n'));
  EXPECT_NE(imported.err.find("GPIB10"), std::string::npos) << "in the text report too";
}

// A source board that pairs with no destination board is named; an
// import that pairs none fails, unless those boards are left out on
// purpose (--skip, or --map BOARD=none).
TEST_F(OrvaleProgram, SourceBoardsThatPairWithNothingAreNamed) {
  TwoStations();
  // GPIB7 matches Bench A by prop57; GPIB8 matches nothing of the source.
  AddBoards(Path("seven.json"),
            {{7, "Seven", {"prop57=5"}}, {8, "Eight", {"prop57=99", "prop14=50"}}});
  AddBoards(Path("nothing.json"), {{8, "Eight", {"prop57=99", "prop14=50"}}});
  const ChildResult partly =
      Orvale({"import", Path("station.kce"), "--store", Path("seven.json"), "--yes", "--json"});
  EXPECT_EQ(partly.status, 0) << partly.Both();
  EXPECT_EQ(Document(partly)["unpaired"], Json::array({"GPIB1"}));
  EXPECT_NE(partly.err.find("GPIB1 pairs with no board"), std::string::npos) << partly.err;

  const std::optional<std::string> before = FileBytes(Path("nothing.json"));
  const ChildResult none =
      Orvale({"import", Path("station.kce"), "--store", Path("nothing.json"), "--yes", "--json"});
  EXPECT_EQ(none.status, 1) << none.Both();
  EXPECT_NE(none.err.find("none of the source's boards (GPIB0, GPIB1) pairs"), std::string::npos)
      << none.err;
  EXPECT_EQ(Document(none)["unpaired"], Json::array({"GPIB0", "GPIB1"}));
  EXPECT_EQ(FileBytes(Path("nothing.json")), before);

  const ChildResult skipped =
      Orvale({"import", Path("station.kce"), "--yes", "--store", Path("nothing.json"), "--yes",
              "--skip", "GPIB0", "--map", "gpib1=none"});
  EXPECT_EQ(skipped.status, 0) << skipped.Both();
  EXPECT_EQ(skipped.err.find("pairs with no board"), std::string::npos) << skipped.err;
}

// diff compares two places field by field, identity fields too: paired as
// an import would pair them, or board by board number; 0 when they hold the
// same boards, 3 when not.
TEST_F(OrvaleProgram, DiffShowsEveryFieldThatDiffers) {
  TwoStations();
  const std::string second = Path("second.json");
  // The same place: nothing differs.
  const ChildResult same = Orvale({"diff", "system", "system", "--store", second, "--by-number"});
  EXPECT_EQ(same.status, 0) << same.Both();
  EXPECT_NE(same.out.find("the same boards, field for field"), std::string::npos) << same.out;
  // Bench A pairs with Rack 3 (prop57 5), Bench B with Rack 2.
  const ChildResult paired =
      Orvale({"diff", Path("station.kce"), "system", "--store", second, "--json"});
  EXPECT_EQ(paired.status, 3) << paired.Both();
  const Json document = Document(paired);
  EXPECT_EQ(document["pairing"], "import");
  ASSERT_EQ(document["boards"].size(), 2u) << document.dump(2);
  EXPECT_EQ(document["boards"][0]["first"], "GPIB0");
  EXPECT_EQ(document["boards"][0]["second"], "GPIB3");
  Json nameText;
  for (const Json& field : document["boards"][0]["fields"])
    if (field["field"] == "nameText") nameText = field;
  EXPECT_EQ(nameText["first"], "Bench A");
  EXPECT_EQ(nameText["second"], "Rack 3");
  // By number no board of the one has a partner in the other.
  const Json byNumber = Document(
      Orvale({"diff", Path("station.kce"), "system", "--store", second, "--by-number", "--json"}));
  ASSERT_EQ(byNumber["boards"].size(), 4u) << byNumber.dump(2);
  EXPECT_EQ(byNumber["boards"][0]["second"], nullptr);
  EXPECT_EQ(byNumber["boards"][3]["first"], nullptr);
  // Drift in an identity field, which an import keeps, shows.
  ASSERT_EQ(Orvale({"export", "--to", Path("kept.kce"), "--store", second}).status, 0);
  ASSERT_EQ(
      Orvale({"system", "set", "--store", second, "--number", "3", "--name", "Rack 3b"}).status, 0);
  const ChildResult drift = Orvale({"diff", Path("kept.kce"), "system", "--store", second});
  EXPECT_EQ(drift.status, 3);
  EXPECT_NE(drift.out.find("nameText     \"Rack 3\" | \"Rack 3b\""), std::string::npos)
      << drift.out;
}

// Every command that needs a live system says when its store file is not
// there, with how to make one and how to name another.
TEST_F(OrvaleProgram, AMissingStoreIsSaidWithTheWayOut) {
  TwoStations();
  const std::string nosuch = Path("nosuch.json");
  const std::vector<std::vector<std::string>> commands = {
      {"show", "system", "--store", nosuch},
      {"import", Path("station.kce"), "--store", nosuch, "--yes"},
      {"import", Path("station.kce"), "--store", nosuch, "--dry-run"},
      {"export", "--to", Path("out.kce"), "--store", nosuch},
      {"diff", Path("station.kce"), "system", "--store", nosuch},
      {"system", "set", "--store", nosuch, "--number", "1", "--name", "x"},
      {"system", "remove", "--store", nosuch, "--number", "1"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const ChildResult missing = Orvale(command);
    EXPECT_EQ(missing.status, 1) << missing.Both();
    EXPECT_NE(
        missing.err.find(nosuch + ": no such store file (orvale system add --number N --store " +
                         nosuch + " makes one; --store FILE or $ORVALE_STORE names another)"),
        std::string::npos)
        << missing.err;
    EXPECT_FALSE(FileBytes(nosuch));
  }
}

// An export over a file that is there keeps what it replaces, and says so.
TEST_F(OrvaleProgram, AnExportOverAFileKeepsItAsABackup) {
  TwoStations();
  const std::string only = *FileBytes(Path("station.kce"));
  const ChildResult exported =
      Orvale({"export", "--to", Path("station.kce"), "--store", Path("second.json"), "--json"});
  ASSERT_EQ(exported.status, 0) << exported.Both();
  const Json document = Document(exported);
  ASSERT_TRUE(document["backup"].is_string()) << exported.Both();
  EXPECT_EQ(FileBytes(document["backup"].get<std::string>()), only);
  EXPECT_NE(exported.err.find("Backup of " + Path("station.kce") + ": "), std::string::npos)
      << exported.err;
  EXPECT_EQ(document["backup"].get<std::string>().rfind(UserBackups(), 0), 0u);
  // The same again changes nothing and keeps nothing.
  const ChildResult again =
      Orvale({"export", "--to", Path("station.kce"), "--store", Path("second.json"), "--json"});
  EXPECT_EQ(Document(again)["backup"], nullptr);
  EXPECT_NE(again.err.find("Nothing to change"), std::string::npos) << again.err;
}

// A key that orvale's output lacks fails the test that reads it, and no
// other: the read throws instead of ending the test program.
TEST_F(OrvaleProgram, AKeyTheOutputLacksFailsOnlyTheTestThatReadsIt) {
  const Json document = Json::object();
  EXPECT_THROW((void)document["missing"], std::logic_error);
}

#if !defined(_WIN32)
// Every temporary name the module could use in the shared temporary folder
// is taken (by another user, as anyone may write there): orvale gives the
// module a private folder of its own, so imports and exports of .kce files
// go on. (Natively only: Wine looks a name up through the whole folder, so
// filling it takes the better part of an hour.)
TEST_F(OrvaleProgram, ATemporaryFolderFullOfTakenNamesBlocksNothing) {
  TwoStations();
  const std::string tmp = Path("tmp");
  fs::create_directory(fs::path(tmp));
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "gpi%X.TMP", number);
    FILE* file = std::fopen((tmp + PathSeparator() + name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  ChildOptions options;
  chmod(tmp.c_str(), 01777);
  options.environment = {"TMPDIR=" + tmp};
  const ChildResult exported =
      Orvale({"export", "--to", Path("again.kce"), "--store", Path("first.json")}, options);
  EXPECT_EQ(exported.status, 0) << exported.Both();
  const ChildResult imported =
      Orvale({"import", Path("again.kce"), "--store", Path("second.json"), "--yes"}, options);
  EXPECT_EQ(imported.status, 0) << imported.Both();
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
}
#endif

}  // namespace
}  // namespace ks::testing
