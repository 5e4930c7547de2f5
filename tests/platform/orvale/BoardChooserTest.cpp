// The choosers of an import. A person on a terminal accepts the
// preselection, picks another board by number or name, or leaves a board
// out; --map sends named boards where it says and refuses names that are no
// board. No destination board ever takes two source boards: a board that a
// --map or an earlier answer took is no default and no answer for another
// source, and without a terminal such a clash is refused with the way out.
#include <gtest/gtest.h>

#include <sstream>

#include "BoardChooser.h"

namespace ks::testing {
namespace {

using orvale::ChoiceError;
using orvale::ChoiceOffer;

// The bench GPIB0, 1, 4 offered the station GPIB2, 3, 5.
ChoiceOffer Offer(const std::string& source, int preselected) {
  ChoiceOffer offer;
  offer.source = source;
  offer.sourceLabel = source + " (Bench)";
  offer.question = "Use source settings for";
  offer.choices = {"GPIB2", "GPIB3", "GPIB5"};
  offer.choiceLabels = {"GPIB2 (Rack 2)", "GPIB3 (Rack 3)", "GPIB5 (Rack 5)"};
  offer.preselected = preselected;
  return offer;
}

std::string Message(const std::function<void()>& call) {
  try {
    call();
  } catch (const ChoiceError& e) {
    return e.what();
  }
  return "(no ChoiceError)";
}

TEST(BoardChooser, APersonOnATerminalAnswersEachBoard) {
  const struct {
    const char* answers;
    int preselected;
    int chosen;
  } cases[] = {
      {"\n", 1, 1},         // Enter accepts the preselection
      {"1\n", 1, 0},        // a number picks a choice
      {"gpib3\n", -1, 1},   // so does a board's name
      {"0\n", 1, -1},       // 0 leaves the board out
      {"\n", -1, -1},       // no preselection: Enter leaves it out
      {"7\nx\n2\n", 0, 1},  // wrong answers are asked again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    std::istringstream in(c.answers);
    std::ostringstream prompts;
    orvale::TerminalChooser chooser(in, prompts);
    EXPECT_EQ(chooser.Choose({Offer("GPIB0", c.preselected)}, {}, true),
              std::vector<int>{c.chosen});
    EXPECT_NE(prompts.str().find("GPIB0 (Bench): Use source settings for"), std::string::npos);
    EXPECT_NE(prompts.str().find("2) GPIB3 (Rack 3)"), std::string::npos) << prompts.str();
  }
  // The end of the input answers nothing: the operation stops.
  std::istringstream empty("");
  std::ostringstream prompts;
  orvale::TerminalChooser chooser(empty, prompts);
  EXPECT_NE(Message([&] { chooser.Choose({Offer("GPIB0", 1)}, {}, true); }).find("input ended"),
            std::string::npos);
}

// Picking GPIB5 for GPIB0 takes the board the pairing chose for GPIB4:
// GPIB4 is asked with GPIB5 marked and leaving it out as the default, and
// an answer of GPIB5 is refused.
TEST(BoardChooser, ABoardAnEarlierAnswerTookIsNoDefaultAndNoAnswer) {
  std::istringstream in("3\n\n3\n1\n");
  std::ostringstream prompts;
  orvale::TerminalChooser chooser(in, prompts);
  const std::vector<int> answers =
      chooser.Choose({Offer("GPIB0", 0), Offer("GPIB1", 1), Offer("GPIB4", 2)}, {}, true);
  EXPECT_EQ(answers, (std::vector<int>{2, 1, 0}));
  const std::string text = prompts.str();
  EXPECT_NE(text.find("3) GPIB5 (Rack 5)   [preselected]   [chosen for GPIB0]"), std::string::npos)
      << text;
  EXPECT_NE(text.find("GPIB5 is chosen for GPIB0; choose another board, or 0."), std::string::npos);
  const size_t askedForGpib4 = text.find("GPIB4 (Bench)");
  EXPECT_NE(text.find("Choice [0]: ", askedForGpib4), std::string::npos) << "no taken default";
}

TEST(BoardChooser, MapSendsNamedBoardsAndLeavesTheRestToThePreselection) {
  orvale::PreselectionChooser preselection;
  orvale::MappedChooser chooser({{"GPIB0", "GPIB3"}, {"GPIB4", "NONE"}}, preselection);
  EXPECT_EQ(chooser.Choose({Offer("gpib0", 0), Offer("GPIB1", 0), Offer("GPIB4", 2)}, {}, true),
            (std::vector<int>{1, 0, -1}));
}

// --map GPIB0=GPIB2 takes the board the pairing chose for GPIB1: without a
// terminal the import is refused, naming GPIB1 and how to say where it
// goes; on a terminal GPIB1 is asked, without GPIB2 as its default.
TEST(BoardChooser, AMapThatTakesAPreselectedBoardFreesItsSource) {
  orvale::PreselectionChooser preselection;
  orvale::MappedChooser refusing({{"GPIB0", "GPIB2"}}, preselection);
  EXPECT_EQ(Message([&] {
              refusing.Choose({Offer("GPIB0", 2), Offer("GPIB1", 0)}, {}, true);
            }),
            "GPIB2, which the pairing chose for GPIB1, goes to GPIB0; say where GPIB1 goes "
            "(--map GPIB1=GPIBn) or leave it out (--skip GPIB1)");

  std::istringstream in("\n");
  std::ostringstream prompts;
  orvale::TerminalChooser terminal(in, prompts);
  orvale::MappedChooser asking({{"GPIB0", "GPIB2"}}, terminal);
  EXPECT_EQ(asking.Choose({Offer("GPIB0", 2), Offer("GPIB1", 0)}, {}, true),
            (std::vector<int>{0, -1}));
  EXPECT_NE(prompts.str().find("1) GPIB2 (Rack 2)   [preselected]   [chosen for GPIB0]"),
            std::string::npos)
      << prompts.str();
  EXPECT_NE(prompts.str().find("Choice [0]: "), std::string::npos);
}

TEST(BoardChooser, MapRefusesNamesThatAreNoBoard) {
  orvale::PreselectionChooser preselection;
  const auto refused = [&](std::map<std::string, std::string> map, std::vector<ChoiceOffer> offers,
                           bool hasBoards = true) {
    orvale::MappedChooser chooser(std::move(map), preselection);
    return Message([&] { chooser.Choose(offers, {}, hasBoards); });
  };
  EXPECT_NE(refused({{"GPIB0", "GPIB9"}}, {Offer("GPIB0", 0)})
                .find("the destination has no board GPIB9 (its boards: GPIB2, GPIB3, GPIB5)"),
            std::string::npos);
  EXPECT_NE(
      refused({{"GPIB0", "GPIB2"}, {"GPIB1", "GPIB2"}}, {Offer("GPIB0", 0), Offer("GPIB1", 1)})
          .find("GPIB2 is chosen for both GPIB0 and GPIB1"),
      std::string::npos);
  EXPECT_NE(refused({{"GPIB7", "GPIB2"}}, {Offer("GPIB0", 0)})
                .find("the source has no board GPIB7 (its boards: GPIB0)"),
            std::string::npos);
  // Without destination boards there is nothing to map.
  EXPECT_NE(refused({{"GPIB0", "GPIB2"}}, {}, false).find("holds no boards"), std::string::npos);
}

}  // namespace
}  // namespace ks::testing
