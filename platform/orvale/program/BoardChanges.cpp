/*
 * Compares two lists of boards and reports, board by board, the fields whose values differ.
 * CompareBoards keys a board by its number and its rank among the boards of that number, so that
 * equal keys in the two lists make a pair. FieldChanges then compares the two sides of a pair, by
 * the store's values or field by field through the record, and a board without a partner yields
 * changes with one side empty. Pairs without a changed field are left out of the result.
 */
#include "BoardChanges.h"

#include <cstdio>
#include <map>
#include <utility>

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

namespace {

// "prop57", or "0x58C000FF" for a property the record does not name.
std::string PropertyName(uint32_t property) {
  for (const BoardField& field : BoardFields())
    if (field.property == property) return field.name;
  // The prefix, eight digits and the terminator take 11 bytes, so 16 are enough.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(property));
  return text;
}

// The fields of one board that differ: by the store's values when both
// sides are a live system's, else by the record.
std::vector<FieldChange> FieldChanges(const BoardRecord* was, const BoardRecord* now) {
  std::vector<FieldChange> changes;
  // A board read from a file has no stored values; walking an empty list against a full one would
  // report every property as new or gone. Such a mixed pair is compared through the record below.
  if (was && now && !was->stored.empty() && !now->stored.empty()) {
    // Both sides in property order: one walk through the two at once.
    const auto add = [&](uint32_t property, const FieldValue* before, const FieldValue* after) {
      FieldChange change;
      change.field = PropertyName(property);
      if (before) change.before = *before;
      if (after) change.after = *after;
      changes.push_back(std::move(change));
    };
    auto before = was->stored.begin();
    auto after = now->stored.begin();
    // The smaller property moves first, so both lists must be sorted. With A and C before and A
    // and B after, A moves both sides, B is reported as new, then C as gone.
    while (before != was->stored.end() || after != now->stored.end()) {
      if (after == now->stored.end() ||
          (before != was->stored.end() && before->first < after->first)) {
        add(before->first, &before->second, nullptr);
        ++before;
      } else if (before == was->stored.end() || after->first < before->first) {
        add(after->first, nullptr, &after->second);
        ++after;
      } else {
        if (!(before->second == after->second)) add(before->first, &before->second, &after->second);
        ++before;
        ++after;
      }
    }
    return changes;
  }
  for (const BoardField& field : BoardFields()) {
    // With one side missing nothing is skipped, so a new or removed board lists every field,
    // defaults included.
    if (was && now && was->SameField(*now, field)) continue;
    FieldChange change;
    change.field = field.name;
    if (was) change.before = ValueOf(*was, field);
    if (now) change.after = ValueOf(*now, field);
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace

std::vector<BoardChange> CompareBoards(const std::vector<BoardRecord>& before,
                                       const std::vector<BoardRecord>& after) {
  // Boards by number; a number held twice pairs its boards in order.
  std::map<std::pair<int, int>, std::pair<const BoardRecord*, const BoardRecord*>> boards;
  // Counts the boards met so far of each number: the second board numbered 2 gets the key {2, 1}.
  // The map points into the two input vectors and copies no board.
  std::map<int, int> seen;
  for (const BoardRecord& board : before)
    boards[{board.Number(), seen[board.Number()]++}].first = &board;
  // Ranks start again at 0; otherwise a lone board 2 would get {2, 1} here and miss its partner at
  // {2, 0}.
  seen.clear();
  for (const BoardRecord& board : after)
    boards[{board.Number(), seen[board.Number()]++}].second = &board;

  const BoardField& name = *FindBoardField("nameText");
  std::vector<BoardChange> changes;
  for (const auto& entry : boards) {
    const BoardRecord* was = entry.second.first;
    const BoardRecord* now = entry.second.second;
    BoardChange change;
    change.board = "GPIB" + std::to_string(entry.first.first);
    if (was) change.nameBefore = Utf8FromAnsi(was->Text(name));
    if (now) change.nameAfter = Utf8FromAnsi(now->Text(name));
    change.fields = FieldChanges(was, now);
    if (!change.fields.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace orvale
