#include "BoardChooser.h"

#include <istream>
#include <ostream>

namespace orvale {

std::string UpperName(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

int TerminalChooser::Choose(const ChoiceOffer& offer) {
  const int chosen = Ask(offer);
  if (chosen >= 0) taken_.emplace(offer.choices[static_cast<size_t>(chosen)], offer.source);
  return chosen;
}

int TerminalChooser::Ask(const ChoiceOffer& offer) {
  prompts_ << "\n" << offer.sourceLabel << ": " << offer.question << "\n";
  for (size_t i = 0; i < offer.choices.size(); ++i) {
    prompts_ << "  " << (i + 1) << ") " << offer.choiceLabels[i];
    if (static_cast<int>(i) == offer.preselected) prompts_ << "   [preselected]";
    const auto taken = taken_.find(offer.choices[i]);
    if (taken != taken_.end()) prompts_ << "   [already chosen for " << taken->second << "]";
    prompts_ << "\n";
  }
  prompts_ << "  0) leave " << offer.source << " out\n";
  const std::string fallback =
      offer.preselected >= 0 ? std::to_string(offer.preselected + 1) : std::string("0");
  for (;;) {
    prompts_ << "Choice [" << fallback << "]: " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      prompts_ << "\n";
      return offer.preselected;  // end of input: the preselection stands
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (line.empty()) return offer.preselected;
    if (line.find_first_not_of("0123456789") == std::string::npos && line.size() < 6) {
      const int number = std::stoi(line);
      if (number == 0) return -1;
      if (number >= 1 && static_cast<size_t>(number) <= offer.choices.size()) return number - 1;
    }
    for (size_t i = 0; i < offer.choices.size(); ++i)
      if (UpperName(line) == offer.choices[i]) return static_cast<int>(i);
    prompts_ << "Please answer a number from 0 to " << offer.choices.size()
             << " or a board name.\n";
  }
}

int SameNumberChooser::Choose(const ChoiceOffer& offer) {
  std::string boards;
  for (size_t i = 0; i < offer.choices.size(); ++i) {
    if (UpperName(offer.choices[i]) == UpperName(offer.source)) return static_cast<int>(i);
    boards += (boards.empty() ? "" : ", ") + offer.choices[i];
  }
  throw ChoiceError("the destination has no board " + offer.source + " (its boards: " + boards +
                    ") to take back the settings kept of it");
}

int MappedChooser::Choose(const ChoiceOffer& offer) {
  const auto mapped = map_.find(UpperName(offer.source));
  if (mapped == map_.end()) return rest_.Choose(offer);
  if (mapped->second == "NONE") return -1;
  for (size_t i = 0; i < offer.choices.size(); ++i) {
    if (UpperName(offer.choices[i]) != mapped->second) continue;
    const auto taken = taken_.emplace(mapped->second, mapped->first);
    if (!taken.second && taken.first->second != mapped->first)
      throw ChoiceError("--map: " + mapped->second + " is chosen for both " +
                        taken.first->second + " and " + mapped->first);
    return static_cast<int>(i);
  }
  std::string boards;
  for (const std::string& choice : offer.choices) boards += (boards.empty() ? "" : ", ") + choice;
  throw ChoiceError("--map " + mapped->first + "=" + mapped->second +
                    ": the destination has no board " + mapped->second + " (its boards: " +
                    boards + ")");
}

void MappedChooser::Finish(const std::vector<std::string>& sources, bool destinationHasBoards) {
  if (!map_.empty() && !destinationHasBoards)
    throw ChoiceError(
        "--map: the destination holds no boards to choose from; every source board is "
        "added under its own number");
  for (const auto& entry : map_) {
    bool offered = false;
    for (const std::string& source : sources) offered = offered || UpperName(source) == entry.first;
    if (offered) continue;
    std::string boards;
    for (const std::string& source : sources) boards += (boards.empty() ? "" : ", ") + source;
    throw ChoiceError("--map " + entry.first + "=" + entry.second +
                      ": the source has no board " + entry.first + " (its boards: " +
                      (boards.empty() ? std::string("none") : boards) + ")");
  }
  rest_.Finish(sources, destinationHasBoards);
}

}  // namespace orvale
