// diff: how the boards of two places differ, field by field, identity
// fields included (an import keeps those, so drift in them shows nowhere
// else). Boards are paired as an import of the first place into the second
// would pair them (the module's own pairing, run against a template file
// of the second place's boards in the workspace, so nothing is written and
// no right to change the live system is asked), or with --by-number board
// by board number. Exit status 0 when they hold the same boards, field for
// field; 3 when not.
#include <brivtel.h>
#include <nlohmann/json.hpp>

#include <map>
#include <ostream>

#include "BoardChanges.h"
#include "BoardChooser.h"
#include "CommandBoundary.h"
#include "Commands.h"
#include "CopySteps.h"
#include "ModuleSession.h"
#include "PlaceBoards.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

struct FieldDifference {
  std::string field;
  FieldValue first;
  FieldValue second;
};

// A board of the first place and its partner in the second (either may be
// missing), with the fields in which they differ.
struct BoardDifference {
  const BoardRecord* first = nullptr;
  const BoardRecord* second = nullptr;
  // Empty both when the partners agree and when one of them is missing, so a reader of this list
  // must look at the two pointers first.
  std::vector<FieldDifference> fields;
};

// Walks the table BoardFields() gives, so a field added there is compared here without further
// change, and the differences come out in table order. An empty result means the two boards are
// equal.
std::vector<FieldDifference> Compare(const BoardRecord& first, const BoardRecord& second) {
  std::vector<FieldDifference> fields;
  for (const BoardField& field : BoardFields())
    if (!first.SameField(second, field))
      fields.push_back(FieldDifference{field.name, ValueOf(first, field), ValueOf(second, field)});
  return fields;
}

// The match is exact, case included, and the first board of that name wins. The result points into
// boards, so that vector must outlive it and must not grow meanwhile; null means no board has the
// name.
const BoardRecord* ByName(const std::vector<BoardRecord>& boards, const std::string& name) {
  for (const BoardRecord& board : boards)
    if (board.Name() == name) return &board;
  return nullptr;
}

// first board name -> second board name, as an import would pair them.
std::map<std::string, std::string> PairAsAnImport(const CommonOptions& common, Source& first,
                                                  const std::vector<BoardRecord>& second,
                                                  Workspace& workspace) {
  std::map<std::string, std::string> pairs;
  // With no board on one side there is nothing to pair: the module is not started, and Differences
  // then lists whatever boards there are as one-sided.
  if (first.boards.empty() || second.empty()) return pairs;
  const std::string path = workspace.NewFile("second.tpl");
  for (const BoardRecord& board : second) {
    // Each board gets a section of its own, named by its number: board 2 goes under gpib2. One
    // failed write ends the command, since pairing against a part of the boards would give wrong
    // partners.
    const std::string section = "gpib" + std::to_string(board.Number());
    if (!SetBoardTemplate(section.c_str(), board.Raw(), 0, path.c_str()))
      hostkit::Fail(E_FAIL, path + ": the boards of the second place cannot be written there");
  }
  ModuleSession session(common.module, common.lang, workspace);
  PreselectionChooser preselection;
  // The operation runs in full, but into the scratch template. Only its list of pairs is used
  // afterwards; the fields compared later come from the records read before, not from what the
  // module wrote here.
  const OperationReport report =
      RunInto(session, first.object->Object(), Place{PlaceKind::File, path}, preselection, nullptr);
  // A source board without a destination gets no entry, and a missing entry is what Differences
  // takes as "no partner".
  for (const BoardPair& pair : report.pairs)
    if (pair.destination) pairs[pair.source] = *pair.destination;
  return pairs;
}

// Lists the first place's boards in their order, then the second's boards that nobody claimed.
// With GPIB0 and GPIB1 in the first, GPIB0 and GPIB2 in the second and the one pair GPIB0 ->
// GPIB2, the result is GPIB0/GPIB2, GPIB1/none, none/GPIB0. The entries point into both vectors,
// which must stay unchanged while the result is in use.
std::vector<BoardDifference> Differences(const std::vector<BoardRecord>& first,
                                         const std::vector<BoardRecord>& second,
                                         const std::map<std::string, std::string>& pairs) {
  std::vector<BoardDifference> differences;
  std::map<std::string, bool> paired;
  for (const BoardRecord& board : first) {
    BoardDifference difference;
    difference.first = &board;
    const auto partner = pairs.find(board.Name());
    if (partner != pairs.end()) difference.second = ByName(second, partner->second);
    // Still null when the pair names a board that second does not hold; the board then counts as
    // one-sided, like one with no pair.
    if (difference.second) {
      paired[difference.second->Name()] = true;
      difference.fields = Compare(board, *difference.second);
    }
    differences.push_back(std::move(difference));
  }
  for (const BoardRecord& board : second)
    if (!paired.count(board.Name())) differences.push_back(BoardDifference{nullptr, &board, {}});
  return differences;
}

// The lookup's result is dereferenced at once, so the field table must keep an entry called
// nameText.
std::string Label(const BoardRecord* board) {
  return board ? board->Name() + " (" + ValueOf(*board, *FindBoardField("nameText")).text + ")"
               : std::string("(no board)");
}

// Keeps the field's own type in the document: a text becomes a JSON string, a number stays a JSON
// number.
Json JsonValue(const FieldValue& value) {
  return value.isText ? Json(value.text) : Json(value.number);
}

int Diff(const CommonOptions& common, const DiffOptions& options, Console& console) {
  const std::string store = StorePath(options.store);
  const Place firstPlace = PlaceFrom(options.first, store);
  const Place secondPlace = PlaceFrom(options.second, store);
  Workspace workspace;
  Source first = OpenSource(firstPlace, workspace, true);
  // Checked before the read so that a missing live system is reported as such, through
  // FailNoStore.
  if (secondPlace.kind == PlaceKind::System && !hostkit::PathExists(secondPlace.path))
    FailNoStore(secondPlace.path);
  const std::vector<BoardRecord> second = ReadBoards(secondPlace, workspace, true);

  std::map<std::string, std::string> pairs;
  // Pairing by number needs neither the module nor a scratch template: a board is its own partner
  // when the second place has one of the same name.
  if (options.byNumber) {
    for (const BoardRecord& board : first.boards)
      if (ByName(second, board.Name())) pairs[board.Name()] = board.Name();
  } else {
    CheckBoardCount(secondPlace, second.size(), "the second place");
    pairs = PairAsAnImport(common, first, second, workspace);
  }
  const std::vector<BoardDifference> differences = Differences(first.boards, second, pairs);
  // One missing partner or one differing field is enough to clear this. Two places without boards
  // give an empty list, so they count as the same.
  bool same = true;
  for (const BoardDifference& difference : differences)
    same = same && difference.first && difference.second && difference.fields.empty();

  // The JSON branch returns before any of the text below, so standard output holds the one
  // document; both branches take their exit status from same.
  if (options.json) {
    Json document = Json::object();
    document["format"] = "orvale-diff";
    document["version"] = 1;
    document["first"] = firstPlace.Argument();
    document["second"] = secondPlace.Argument();
    document["pairing"] = options.byNumber ? "number" : "import";
    document["same"] = same;
    Json boards = Json::array();
    for (const BoardDifference& difference : differences) {
      Json entry = Json::object();
      // Null marks the missing side. It also tells a one-sided board from an equal pair, as both
      // have an empty fields array.
      entry["first"] = difference.first ? Json(difference.first->Name()) : Json(nullptr);
      entry["second"] = difference.second ? Json(difference.second->Name()) : Json(nullptr);
      Json fields = Json::array();
      for (const FieldDifference& field : difference.fields)
        fields.push_back({{"field", field.field},
                          {"first", JsonValue(field.first)},
                          {"second", JsonValue(field.second)}});
      entry["fields"] = std::move(fields);
      boards.push_back(std::move(entry));
    }
    document["boards"] = std::move(boards);
    console.out << document.dump(2) << "\n";
    return same ? kExitSuccess : kExitPending;
  }

  console.out << "Comparing " << firstPlace.Describe() << " with " << secondPlace.Describe() << " ("
              << (options.byNumber ? "board by board number"
                                   : "paired as an import would pair them")
              << "):\n";
  size_t fieldCount = 0;
  for (const BoardDifference& difference : differences) {
    // The one-sided cases come first because the lines after them use both boards. Label itself
    // would accept null.
    if (!difference.second) {
      console.out << "  " << Label(difference.first) << ": only in the first\n";
      continue;
    }
    if (!difference.first) {
      console.out << "  " << Label(difference.second) << ": only in the second\n";
      continue;
    }
    if (difference.fields.empty()) {
      console.out << "  " << Label(difference.first) << " = " << Label(difference.second) << "\n";
      continue;
    }
    console.out << "  " << Label(difference.first) << " ~ " << Label(difference.second) << "\n";
    for (const FieldDifference& field : difference.fields) {
      std::string padded = field.field;
      // Only pads, as resize would cut a longer name: nameText (8 characters) gets 4 spaces, while
      // a name of 12 or more stays whole.
      if (padded.size() < 12) padded.resize(12, ' ');
      console.out << "    " << padded << " " << ShowValue(field.first) << " | "
                  << ShowValue(field.second) << "\n";
    }
    fieldCount += difference.fields.size();
  }
  if (same)
    console.out << "The two places hold the same boards, field for field.\n";
  else
    console.out << fieldCount << " field(s) differ.\n";
  return same ? kExitSuccess : kExitPending;
}

}  // namespace

// The format name given here is the same one Diff writes into its document; change the two
// together.
int RunDiff(const CommonOptions& common, const DiffOptions& options, Console& console) {
  return RunCommand(CommandRun{"diff", "orvale-diff", options.json, nullptr}, console,
                    [&]() { return Diff(common, options, console); });
}

}  // namespace orvale
