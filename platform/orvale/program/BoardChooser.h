// Who decides, for each source board, which destination board receives its
// settings: the module offers the destination's boards as the choices of a
// conflict, with the board its pairing chose preselected. A chooser
// answers the index of a choice, or -1 to leave the source board out; it
// throws a ChoiceError to stop the operation before anything is applied.
#pragma once

#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvale {

// One conflict as the user sees it.
struct ChoiceOffer {
  std::string source;       // "GPIB0"
  std::string sourceLabel;  // the module's description, "GPIB0 (Bench)"
  std::string question;     // the conflict's text, "Use source settings for"
  std::vector<std::string> choices;       // the destination boards' names
  std::vector<std::string> choiceLabels;  // and labels
  int preselected = -1;                   // -1 when the pairing chose none
};

struct ChoiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class BoardChooser {
 public:
  virtual ~BoardChooser() = default;
  virtual int Choose(const ChoiceOffer& offer) = 0;
  // Called once all offers were made: `sources` are the source boards that
  // were offered (none when the destination holds no boards to choose from).
  virtual void Finish(const std::vector<std::string>& sources, bool destinationHasBoards) {}
};

// The preselection stands.
class PreselectionChooser : public BoardChooser {
 public:
  int Choose(const ChoiceOffer& offer) override { return offer.preselected; }
};

// Asks on a terminal, offering the choices and the preselection, and
// marking a board that an earlier answer already chose (the later board's
// settings would win there).
class TerminalChooser : public BoardChooser {
 public:
  TerminalChooser(std::istream& in, std::ostream& prompts) : in_(in), prompts_(prompts) {}
  int Choose(const ChoiceOffer& offer) override;

 private:
  int Ask(const ChoiceOffer& offer);
  std::istream& in_;
  std::ostream& prompts_;
  std::map<std::string, std::string> taken_;  // destination -> source
};

// The choices a person gave on the command line ("GPIB0=GPIB2", or
// "GPIB0=none" to leave GPIB0 out), then `rest` for the boards they did not
// name. Names compare without regard to case. A name that is no source
// board or no choice, or two source boards sent to one destination board,
// is a ChoiceError.
class MappedChooser : public BoardChooser {
 public:
  // `map`: source name -> destination name or "none", upper-cased.
  MappedChooser(std::map<std::string, std::string> map, BoardChooser& rest)
      : map_(std::move(map)), rest_(rest) {}
  int Choose(const ChoiceOffer& offer) override;
  void Finish(const std::vector<std::string>& sources, bool destinationHasBoards) override;

 private:
  std::map<std::string, std::string> map_;
  BoardChooser& rest_;
  std::map<std::string, std::string> taken_;  // destination -> source
};

// Each source board to the destination board of its own number: a restore
// sends every board of a backup back to the board it was taken from. A
// source board whose number the destination lacks is a ChoiceError.
class SameNumberChooser : public BoardChooser {
 public:
  int Choose(const ChoiceOffer& offer) override;
};

// Upper-cases ASCII.
std::string UpperName(std::string name);

}  // namespace orvale
