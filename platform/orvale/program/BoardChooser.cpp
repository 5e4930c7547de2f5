/*
 * Answers which destination board each source board gets, in one of four ways: by the
 * preselection, by asking on a terminal, by a given map or by equal names. The first three start
 * from a copy of the boards already given away and enter their own answers through Take, which
 * refuses a board that another source holds. MappedChooser settles the boards its map names, then
 * hands the remaining offers and the updated taken boards to the chooser it wraps. A ChoiceError
 * ends the whole round, so a caller gets answers for all offers or none.
 */
#include "BoardChooser.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace orvale {

namespace {

std::string BoardList(const std::vector<std::string>& boards) {
  std::string text;
  for (const std::string& board : boards) text += (text.empty() ? "" : ", ") + board;
  return text.empty() ? std::string("none") : text;
}

// Records that `offer`'s choice `chosen` went to its source; a board that
// another source has is a ChoiceError.
void Take(const ChoiceOffer& offer, int chosen, TakenBoards* taken, const std::string& how) {
  // A source that is left out takes nothing. The test must come before the cast below, which would
  // turn -1 into a huge index.
  if (chosen < 0) return;
  const std::string& board = offer.choices[static_cast<size_t>(chosen)];
  // emplace leaves an existing entry as it is and returns it, so the message can name the earlier
  // owner. The same source taking its board again is no conflict.
  const auto found = taken->emplace(board, offer.source);
  if (!found.second && found.first->second != offer.source)
    throw ChoiceError(how + board + " is chosen for both " + found.first->second + " and " +
                      offer.source);
}

}  // namespace

std::string UpperName(std::string name) {
  // Only a to z change, whatever the locale; bytes above 127 stay as they are.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

std::vector<int> PreselectionChooser::Choose(const std::vector<ChoiceOffer>& offers,
                                             const TakenBoards& given, bool) {
  TakenBoards taken = given;
  std::vector<int> answers;
  for (const ChoiceOffer& offer : offers) {
    const int chosen = offer.preselected;
    // Take would throw for the same clash, but its message does not mention --map and --skip, so
    // this test has to run before it.
    if (chosen >= 0) {
      const std::string& board = offer.choices[static_cast<size_t>(chosen)];
      const auto other = taken.find(board);
      if (other != taken.end() && other->second != offer.source)
        throw ChoiceError(board + ", which the pairing chose for " + offer.source + ", goes to " +
                          other->second + "; say where " + offer.source + " goes (--map " +
                          offer.source + "=GPIBn) or leave it out (--skip " + offer.source + ")");
    }
    Take(offer, chosen, &taken, "");
    answers.push_back(chosen);
  }
  return answers;
}

std::vector<int> TerminalChooser::Choose(const std::vector<ChoiceOffer>& offers,
                                         const TakenBoards& given, bool) {
  TakenBoards taken = given;
  std::vector<int> answers;
  for (const ChoiceOffer& offer : offers) {
    // The taken boards grow with each answer, so Ask marks and refuses what was chosen earlier in
    // this same round.
    const int chosen = Ask(offer, taken);
    Take(offer, chosen, &taken, "");
    answers.push_back(chosen);
  }
  return answers;
}

int TerminalChooser::Ask(const ChoiceOffer& offer, const TakenBoards& taken) {
  // Names the other source that holds choice i; empty when the board is free or belongs to this
  // offer's own source.
  const auto takenBy = [&](size_t i) {
    const auto found = taken.find(offer.choices[i]);
    return found == taken.end() || found->second == offer.source ? std::string() : found->second;
  };
  prompts_ << "\n" << offer.sourceLabel << ": " << offer.question << "\n";
  // The numbers shown are the index plus one, which keeps 0 for leaving the board out.
  for (size_t i = 0; i < offer.choices.size(); ++i) {
    prompts_ << "  " << (i + 1) << ") " << offer.choiceLabels[i];
    if (static_cast<int>(i) == offer.preselected) prompts_ << "   [preselected]";
    if (!takenBy(i).empty()) prompts_ << "   [chosen for " << takenBy(i) << "]";
    prompts_ << "\n";
  }
  prompts_ << "  0) leave " << offer.source << " out\n";
  // The preselection is the default unless another source has that board.
  const int fallback =
      offer.preselected >= 0 && takenBy(static_cast<size_t>(offer.preselected)).empty()
          ? offer.preselected
          : -1;
  for (;;) {
    prompts_ << "Choice [" << fallback + 1 << "]: " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      prompts_ << "\n";
      throw ChoiceError("the input ended before every board was answered; nothing was changed");
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    // -2 stands for an answer that was not understood, since -1 is already a valid one.
    int chosen = -2;
    if (line.empty()) {
      chosen = fallback;
    } else if (line.find_first_not_of("0123456789") == std::string::npos && line.size() < 6) {
      // At most five digits get here, so the conversion cannot overflow. Answer 3 becomes index 2
      // and 0 becomes -1; a number beyond the list leaves -2, and the question is put again.
      const int number = std::stoi(line);
      if (number >= 0 && static_cast<size_t>(number) <= offer.choices.size()) chosen = number - 1;
    } else {
      for (size_t i = 0; i < offer.choices.size(); ++i)
        if (UpperName(line) == offer.choices[i]) chosen = static_cast<int>(i);
    }
    if (chosen == -2) {
      prompts_ << "Please answer a number from 0 to " << offer.choices.size()
               << " or a board name.\n";
      continue;
    }
    if (chosen >= 0 && !takenBy(static_cast<size_t>(chosen)).empty()) {
      prompts_ << offer.choices[static_cast<size_t>(chosen)] << " is chosen for "
               << takenBy(static_cast<size_t>(chosen)) << "; choose another board, or 0.\n";
      continue;
    }
    return chosen;
  }
}

std::vector<int> MappedChooser::Choose(const std::vector<ChoiceOffer>& offers,
                                       const TakenBoards& given, bool destinationHasBoards) {
  // Without destination boards there are no offers, so the check below would wrongly say that the
  // source lacks the mapped board. This test therefore comes first.
  if (!map_.empty() && !destinationHasBoards)
    throw ChoiceError(
        "--map: the destination holds no boards to choose from; every source board is "
        "added under its own number");
  std::vector<std::string> sources;
  for (const ChoiceOffer& offer : offers) sources.push_back(offer.source);
  // Each entry of the map must match an offered source before anything is assigned, so a mistyped
  // name stops the operation instead of being ignored.
  for (const auto& entry : map_) {
    bool offered = false;
    for (const std::string& source : sources) offered = offered || UpperName(source) == entry.first;
    if (!offered)
      throw ChoiceError("--map " + entry.first + "=" + entry.second + ": the source has no board " +
                        entry.first + " (its boards: " + BoardList(sources) + ")");
  }
  // The named boards first: what they take, the others cannot have.
  TakenBoards taken = given;
  std::vector<int> answers(offers.size(), -1);
  // A board mapped to none also has the answer -1; this list tells it from a board that the next
  // chooser still has to answer.
  std::vector<bool> named(offers.size(), false);
  for (size_t n = 0; n < offers.size(); ++n) {
    const ChoiceOffer& offer = offers[n];
    const auto mapped = map_.find(UpperName(offer.source));
    if (mapped == map_.end()) continue;
    named[n] = true;
    if (mapped->second == "NONE") continue;
    int chosen = -1;
    for (size_t i = 0; i < offer.choices.size(); ++i)
      if (UpperName(offer.choices[i]) == mapped->second) chosen = static_cast<int>(i);
    if (chosen < 0)
      throw ChoiceError("--map " + mapped->first + "=" + mapped->second +
                        ": the destination has no board " + mapped->second +
                        " (its boards: " + BoardList(offer.choices) + ")");
    // Throws when an earlier entry of the map, or the caller, already gave this board to another
    // source.
    Take(offer, chosen, &taken, "--map: ");
    answers[n] = chosen;
  }
  // The others go to the next chooser (all of them, as they are, when the
  // map names none: offers hold every destination board's name).
  std::vector<ChoiceOffer> rest;
  const bool anyNamed = std::find(named.begin(), named.end(), true) != named.end();
  if (anyNamed)
    for (size_t n = 0; n < offers.size(); ++n)
      if (!named[n]) rest.push_back(offers[n]);
  // The next chooser is called even when the map named every board; it then gets an empty list.
  const std::vector<int> others =
      rest_.Choose(anyNamed ? rest : offers, taken, destinationHasBoards);
  // r moves only past unnamed offers, as there is one answer for each offer passed on. With three
  // offers and the second one named, others[0] goes to the first and others[1] to the third.
  for (size_t n = 0, r = 0; n < offers.size(); ++n)
    if (!named[n]) answers[n] = others[r++];
  return answers;
}

std::vector<int> SameNumberChooser::Choose(const std::vector<ChoiceOffer>& offers,
                                           const TakenBoards&, bool) {
  std::vector<int> answers;
  for (const ChoiceOffer& offer : offers) {
    int chosen = -1;
    for (size_t i = 0; i < offer.choices.size(); ++i)
      if (UpperName(offer.choices[i]) == UpperName(offer.source)) chosen = static_cast<int>(i);
    // A missing board stops the whole round; an answer of -1 would drop its settings without a
    // word.
    if (chosen < 0)
      throw ChoiceError("the destination has no board " + offer.source + " (its boards: " +
                        BoardList(offer.choices) + ") to take back the settings kept of it");
    answers.push_back(chosen);
  }
  return answers;
}

}  // namespace orvale
