// What an operation changed, or would change, at a destination: per board
// (matched by board number), each field whose value differs before and
// after. A board that is new has no value before; one that went has none
// after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BoardRecord.h"

namespace orvale {

// A field's values before and after; nullopt when the board is not there.
struct FieldChange {
  std::string field;
  std::optional<FieldValue> before;
  std::optional<FieldValue> after;
};

struct BoardChange {
  std::string board;       // "GPIB2"
  std::string nameBefore;  // its name text (UTF-8) before and after, "" when absent
  std::string nameAfter;
  std::vector<FieldChange> fields;
};

std::vector<BoardChange> CompareBoards(const std::vector<BoardRecord>& before,
                                       const std::vector<BoardRecord>& after);

// The value of `field` of `board`, texts in UTF-8.
FieldValue ValueOf(const BoardRecord& board, const BoardField& field);
// As a person reads it: numbers in decimal, texts in quotes, "-" for none.
std::string ShowValue(const std::optional<FieldValue>& value);

}  // namespace orvale
