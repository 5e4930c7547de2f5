// orvale on a terminal, as a person uses it (natively, on a pseudo-terminal):
// it asks for each board, then shows the changes field by field and asks
// before it writes. Only yes applies: "n", the end of the input and Ctrl-C
// write nothing (Ctrl-C ends it with 130). A board that a --map took is no
// default for the source the pairing had given it, which is asked again.
#include <windows.h>

#if !defined(_WIN32)

#include <filesystem>

#include "OrvaleFixture.h"
#include "Terminal.h"
#include "../ovs/StoreFiles.h"

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

class OrvaleTerminal : public OrvaleTest {
 protected:
  void SetUp() override {
    TwoStations();
    before = *FileBytes(Path("second.json"));
    fs::create_directory(Path("tmp"));
  }

  std::unique_ptr<Terminal> Import(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {
        "--lang", "en", "import", Path("station.kce"), "--store", Path("second.json")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return std::make_unique<Terminal>(Program(), arguments,
                                      std::vector<std::string>{"TMPDIR=" + Path("tmp")});
  }

  // Both boards asked, each answered with Enter (the preselection).
  void AcceptBothBoards(Terminal& terminal) {
    ASSERT_TRUE(terminal.WaitFor("GPIB0 (Bench A): ")) << terminal.Output();
    ASSERT_TRUE(terminal.WaitFor("Choice [2]: ")) << terminal.Output();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("GPIB1 (Bench B): ")) << terminal.Output();
    ASSERT_TRUE(terminal.WaitFor("Choice [1]: ")) << terminal.Output();
    terminal.Type("\r");
  }

  std::string before;
};

TEST_F(OrvaleTerminal, OnlyYesApplies) {
  const struct {
    const char* keys;
    int status;
  } answers[] = {{"n\r", 1}, {"\x04", 1}, {"whatever\r", 1}, {"\x03", 130}, {"y\r", 0}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.keys);
    WriteBytes(Path("second.json"), before);
    const std::unique_ptr<Terminal> terminal = Import();
    AcceptBothBoards(*terminal);
    ASSERT_TRUE(terminal->WaitFor("These changes would be written:")) << terminal->Output();
    ASSERT_TRUE(terminal->WaitFor("prop53       0 -> 4")) << terminal->Output();
    ASSERT_TRUE(terminal->WaitFor("Apply these changes to the live system (store " +
                                  Path("second.json") + ")? [y/N] "))
        << terminal->Output();
    terminal->Type(answer.keys);
    EXPECT_EQ(terminal->Wait(), answer.status) << terminal->Output();
    if (answer.status == 0) {
      EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
    } else {
      EXPECT_EQ(FileBytes(Path("second.json")), before) << "nothing was written";
      EXPECT_EQ(FolderNames(Path("tmp")), std::vector<std::string>{}) << "no workspace is left";
    }
  }
}

TEST_F(OrvaleTerminal, TheEndOfTheInputAtAChoiceWritesNothing) {
  const std::unique_ptr<Terminal> terminal = Import();
  ASSERT_TRUE(terminal->WaitFor("Choice [2]: ")) << terminal->Output();
  terminal->Type("\x04");
  EXPECT_EQ(terminal->Wait(), 1) << terminal->Output();
  EXPECT_NE(terminal->Output().find("the input ended before every board was answered"),
            std::string::npos)
      << terminal->Output();
  EXPECT_EQ(FileBytes(Path("second.json")), before);
}

// The pairing sends GPIB0 to GPIB3 and GPIB1 to GPIB2; --map GPIB0=GPIB2
// takes GPIB2, so GPIB1 is asked with GPIB2 marked and "leave it out" as
// the default.
TEST_F(OrvaleTerminal, ABoardAMapTookIsAskedAgainWithoutItsDefault) {
  const std::unique_ptr<Terminal> terminal = Import({"--map", "GPIB0=GPIB2"});
  ASSERT_TRUE(terminal->WaitFor("GPIB1 (Bench B): ")) << terminal->Output();
  ASSERT_TRUE(terminal->WaitFor("[preselected]   [chosen for GPIB0]")) << terminal->Output();
  ASSERT_TRUE(terminal->WaitFor("Choice [0]: ")) << terminal->Output();
  terminal->Type("1\r");
  ASSERT_TRUE(terminal->WaitFor("GPIB2 is chosen for GPIB0; choose another board, or 0."))
      << terminal->Output();
  terminal->Type("\r");
  ASSERT_TRUE(terminal->WaitFor("? [y/N] ")) << terminal->Output();
  terminal->Type("y\r");
  EXPECT_EQ(terminal->Wait(), 0) << terminal->Output();
  EXPECT_EQ(StoreInt(Path("second.json"), 2, "0x58C00052"), 3) << "Bench A's settings on GPIB2";
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00052"), 0) << "GPIB3 as it was";
}

}  // namespace
}  // namespace ks::testing

#endif
