// Bad input to the orvale program: each case gives a clear message, a
// non-zero exit status and changes nothing. Arguments reach the program as
// arguments, never through a shell.
#include <windows.h>

#include <filesystem>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

class OrvaleBadInput : public OrvaleTest {};

struct BadCase {
  const char* what;
  std::vector<std::string> arguments;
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
  const std::vector<BadCase> cases = {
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
  };
  const std::vector<std::string> names = FolderNames(folder.Path());
  const std::optional<std::string> store = FileBytes(second);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult result = Orvale(c.arguments);
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(result.err.empty()) << "a message says why";
    EXPECT_EQ(FileBytes(second), store) << "the destination is unchanged";
    EXPECT_EQ(FolderNames(folder.Path()), names) << "nothing was made beside it";
  }
  EXPECT_EQ(FileBytes(Path("empty.json")), std::string());
  EXPECT_EQ(FileBytes(Path("shape.json")), std::string("{\"version\": 1, \"items\": {\"a\": 1}}"));
}

}  // namespace
}  // namespace ks::testing
