// Who decides, for each source board, which destination board receives its
// settings: the module offers the destination's boards as the choices of a
// conflict, with the board its pairing chose preselected. A chooser answers
// for all offers at once, the index of a choice for each, or -1 to leave
// the source board out; it throws a ChoiceError to stop the operation
// before anything is applied.
//
// No destination board ever receives two source boards: a board that one
// decision took is taken for all the others. A chooser given boards that
// are taken already (by --map) gives none of them again: when the pairing
// preselected a taken board for a source, that source is asked again on a
// terminal (with no taken board as its answer by default), and without one
// the operation is refused with the way out.
#pragma once

#include <iosfwd>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvale {

// A list of board names that offers share: every conflict of an operation
// offers the same destination boards, so one list serves them all (a copy
// in each offer would cost more than the choosing). Never changed once
// made.
class SharedNames {
 public:
  SharedNames() : names_(std::make_shared<const std::vector<std::string>>()) {}
  SharedNames(std::vector<std::string> names)
      : names_(std::make_shared<const std::vector<std::string>>(std::move(names))) {}
  SharedNames(std::initializer_list<std::string> names)
      : SharedNames(std::vector<std::string>(names)) {}

  size_t size() const { return names_->size(); }
  const std::string& operator[](size_t i) const { return (*names_)[i]; }
  operator const std::vector<std::string>&() const { return *names_; }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
};

// One conflict as the user sees it.
struct ChoiceOffer {
  std::string source;        // "GPIB0"
  std::string sourceLabel;   // the module's description, "GPIB0 (Bench)"
  std::string question;      // the conflict's text, "Use source settings for"
  SharedNames choices;       // the destination boards' names
  SharedNames choiceLabels;  // and labels
  int preselected = -1;      // -1 when the pairing chose none
};

struct ChoiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Destination board -> the source board it was given to.
using TakenBoards = std::map<std::string, std::string>;

class BoardChooser {
 public:
  virtual ~BoardChooser() = default;
  // One answer per offer, in order. `taken` holds the destination boards
  // that other sources have, which no answer may give again. With no
  // destination boards to choose from there are no offers:
  // `destinationHasBoards` is false then.
  virtual std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards& taken,
                                  bool destinationHasBoards) = 0;
};

// The preselection stands; a preselected board that is taken is refused,
// naming the source, the board and the way out.
class PreselectionChooser : public BoardChooser {
 public:
  std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards& taken,
                          bool destinationHasBoards) override;
};

// Asks on a terminal, offering the choices with the preselection as the
// default unless another source has that board; a board another source has
// is marked and not given. The end of the input before every board is
// answered is a ChoiceError: nothing is changed.
class TerminalChooser : public BoardChooser {
 public:
  TerminalChooser(std::istream& in, std::ostream& prompts) : in_(in), prompts_(prompts) {}
  std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards& taken,
                          bool destinationHasBoards) override;

 private:
  int Ask(const ChoiceOffer& offer, const TakenBoards& taken);
  std::istream& in_;
  std::ostream& prompts_;
};

// The choices a person gave on the command line ("GPIB0=GPIB2", or
// "GPIB0=none" to leave GPIB0 out), then `rest` for the boards they did not
// name, with the boards the map gave taken. Names compare without regard to
// case. A name that is no source board or no choice, or two source boards
// sent to one destination board, is a ChoiceError.
class MappedChooser : public BoardChooser {
 public:
  // `map`: source name -> destination name or "none", upper-cased.
  MappedChooser(std::map<std::string, std::string> map, BoardChooser& rest)
      : map_(std::move(map)), rest_(rest) {}
  std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards& taken,
                          bool destinationHasBoards) override;

 private:
  std::map<std::string, std::string> map_;
  BoardChooser& rest_;
};

// Each source board to the destination board of its own number: a restore
// sends every board of a backup back to the board it was taken from. A
// source board whose number the destination lacks is a ChoiceError.
class SameNumberChooser : public BoardChooser {
 public:
  std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards& taken,
                          bool destinationHasBoards) override;
};

// Upper-cases ASCII.
std::string UpperName(std::string name);

}  // namespace orvale
