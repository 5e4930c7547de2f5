#include "BoardChanges.h"

#include <map>

#include "orvale/TextConversion.h"

namespace orvale {

FieldValue ValueOf(const BoardRecord& board, const BoardField& field) {
  FieldValue value;
  if (field.kind == FieldKind::Text) {
    value.isText = true;
    value.text = Utf8FromAnsi(board.Text(field));
  } else {
    value.number = board.Number(field);
  }
  return value;
}

std::string ShowValue(const std::optional<FieldValue>& value) {
  if (!value) return "-";
  if (value->isText) return "\"" + value->text + "\"";
  return std::to_string(value->number);
}

std::vector<BoardChange> CompareBoards(const std::vector<BoardRecord>& before,
                                       const std::vector<BoardRecord>& after) {
  // Boards by number; a number held twice pairs its boards in order.
  std::map<std::pair<int, int>, std::pair<const BoardRecord*, const BoardRecord*>> boards;
  std::map<int, int> seen;
  for (const BoardRecord& board : before) boards[{board.Number(), seen[board.Number()]++}].first = &board;
  seen.clear();
  for (const BoardRecord& board : after) boards[{board.Number(), seen[board.Number()]++}].second = &board;

  const BoardField& name = *FindBoardField("nameText");
  std::vector<BoardChange> changes;
  for (const auto& entry : boards) {
    const BoardRecord* was = entry.second.first;
    const BoardRecord* now = entry.second.second;
    BoardChange change;
    change.board = "GPIB" + std::to_string(entry.first.first);
    if (was) change.nameBefore = Utf8FromAnsi(was->Text(name));
    if (now) change.nameAfter = Utf8FromAnsi(now->Text(name));
    for (const BoardField& field : BoardFields()) {
      if (was && now && was->SameField(*now, field)) continue;
      FieldChange fieldChange;
      fieldChange.field = field.name;
      if (was) fieldChange.before = ValueOf(*was, field);
      if (now) fieldChange.after = ValueOf(*now, field);
      change.fields.push_back(std::move(fieldChange));
    }
    if (!change.fields.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace orvale
