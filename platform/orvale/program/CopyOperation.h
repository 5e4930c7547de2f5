// One copy operation through the module, calling the copier in the order
// of its protocol: CreateCopier(source), SetDestination, ListItems,
// DescribeItem and GetConflicts for each item, the user's choices
// (a BoardChooser), ApplyChoices, Save, Close. The module changes the
// destination in memory until Save; a failure or a ChoiceError before it
// leaves the destination as it was. A failure is thrown as hostkit's
// Failure: the step that failed and the status in words (or orvale's own
// account), with the module's message when it gave one.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BoardChooser.h"
#include "host/ExpertInterfaces.h"

namespace orvale {

// A source board and the destination board it went to (nullopt: left out).
struct BoardPair {
  std::string source;
  std::string sourceLabel;
  std::optional<std::string> destination;
  std::string destinationLabel;
  // Whether the module's pairing found a destination board for it.
  bool paired = true;
};

struct OperationReport {
  // The module's message for the user (strings 152 and 153), as it gave it.
  std::optional<std::string> message;
  std::vector<BoardPair> pairs;
  // The boards applied, in the order the module reported them.
  std::vector<BoardPair> applied;
};

class CopyOperation {
 public:
  // `progress` is told of every board the module applies.
  using Progress = std::function<void(const BoardPair&)>;

  CopyOperation(IpcExpert3* expert, BoardChooser& chooser, Progress progress)
      : expert_(expert), chooser_(chooser), progress_(std::move(progress)) {}

  // The module's view of the source and the destination (host objects it
  // examines; the caller keeps its references). Throws a Failure.
  OperationReport Run(IUnknown* source, IUnknown* destination);

 private:
  IpcExpert3* expert_;
  BoardChooser& chooser_;
  Progress progress_;
};

}  // namespace orvale
