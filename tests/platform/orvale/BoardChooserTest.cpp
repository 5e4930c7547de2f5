// The choosers of an import: a person on a terminal accepts the
// preselection, picks another board by number or name, or leaves a board
// out; --map sends named boards where it says and refuses names that are
// no board, before anything is applied.
#include <gtest/gtest.h>

#include <sstream>

#include "BoardChooser.h"

namespace ks::testing {
namespace {

using orvale::ChoiceError;
using orvale::ChoiceOffer;

ChoiceOffer Offer(const std::string& source, int preselected) {
  ChoiceOffer offer;
  offer.source = source;
  offer.sourceLabel = source + " (Bench)";
  offer.question = "Use source settings for";
  offer.choices = {"GPIB2", "GPIB3"};
  offer.choiceLabels = {"GPIB2 (Rack 2)", "GPIB3 (Rack 3)"};
  offer.preselected = preselected;
  return offer;
}

TEST(BoardChooser, APersonOnATerminalAnswersEachBoard) {
  const struct {
    const char* answers;
    int preselected;
    int chosen;
  } cases[] = {
      {"\n", 1, 1},             // Enter accepts the preselection
      {"1\n", 1, 0},            // a number picks a choice
      {"gpib3\n", -1, 1},       // so does a board's name
      {"0\n", 1, -1},           // 0 leaves the board out
      {"\n", -1, -1},           // no preselection: Enter leaves it out
      {"7\nx\n2\n", 0, 1},      // wrong answers are asked again
      {"", 1, 1},               // no more input: the preselection stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    std::istringstream in(c.answers);
    std::ostringstream prompts;
    orvale::TerminalChooser chooser(in, prompts);
    EXPECT_EQ(chooser.Choose(Offer("GPIB0", c.preselected)), c.chosen);
    EXPECT_NE(prompts.str().find("GPIB0 (Bench): Use source settings for"), std::string::npos);
    EXPECT_NE(prompts.str().find("2) GPIB3 (Rack 3)"), std::string::npos) << prompts.str();
  }
}

TEST(BoardChooser, ABoardChosenBeforeIsMarked) {
  std::istringstream in("2\n\n");
  std::ostringstream prompts;
  orvale::TerminalChooser chooser(in, prompts);
  EXPECT_EQ(chooser.Choose(Offer("GPIB0", 0)), 1);
  EXPECT_EQ(chooser.Choose(Offer("GPIB1", 1)), 1);
  EXPECT_NE(prompts.str().find("2) GPIB3 (Rack 3)   [preselected]   [already chosen for GPIB0]"),
            std::string::npos)
      << prompts.str();
}

TEST(BoardChooser, MapSendsNamedBoardsAndLeavesTheRestToThePreselection) {
  orvale::PreselectionChooser preselection;
  orvale::MappedChooser chooser({{"GPIB0", "GPIB3"}, {"GPIB5", "NONE"}}, preselection);
  EXPECT_EQ(chooser.Choose(Offer("gpib0", 0)), 1);
  EXPECT_EQ(chooser.Choose(Offer("GPIB1", 0)), 0);
  EXPECT_EQ(chooser.Choose(Offer("GPIB5", 1)), -1);
  EXPECT_NO_THROW(chooser.Finish({"GPIB0", "GPIB1", "GPIB5"}, true));
}

TEST(BoardChooser, MapRefusesNamesThatAreNoBoard) {
  orvale::PreselectionChooser preselection;
  {
    orvale::MappedChooser chooser({{"GPIB0", "GPIB9"}}, preselection);
    EXPECT_THROW(chooser.Choose(Offer("GPIB0", 0)), ChoiceError);
  }
  {
    orvale::MappedChooser chooser({{"GPIB0", "GPIB2"}, {"GPIB1", "GPIB2"}}, preselection);
    EXPECT_EQ(chooser.Choose(Offer("GPIB0", 0)), 0);
    try {
      chooser.Choose(Offer("GPIB1", 1));
      ADD_FAILURE() << "two boards sent to one";
    } catch (const ChoiceError& e) {
      EXPECT_NE(std::string(e.what()).find("GPIB2 is chosen for both GPIB0 and GPIB1"),
                std::string::npos);
    }
  }
  {
    orvale::MappedChooser chooser({{"GPIB7", "GPIB2"}}, preselection);
    EXPECT_EQ(chooser.Choose(Offer("GPIB0", 0)), 0);
    try {
      chooser.Finish({"GPIB0"}, true);
      ADD_FAILURE() << "an unknown source board";
    } catch (const ChoiceError& e) {
      EXPECT_NE(std::string(e.what()).find("the source has no board GPIB7 (its boards: GPIB0)"),
                std::string::npos)
          << e.what();
    }
    // Without destination boards there is nothing to map.
    EXPECT_THROW(chooser.Finish({}, false), ChoiceError);
  }
}

}  // namespace
}  // namespace ks::testing
