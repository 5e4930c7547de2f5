// What an import reports as changed on a live system's board: every stored
// value that differs, one that only one side holds included, in the order
// of the properties, named by field where the record names them.
#include <gtest/gtest.h>

#include <map>

#include "BoardChanges.h"

namespace ks::testing {
namespace {

using orvale::BoardRecord;
using orvale::FieldValue;

FieldValue Number(int64_t number) {
  FieldValue value;
  value.number = number;
  return value;
}

FieldValue Text(const std::string& text) {
  FieldValue value;
  value.isText = true;
  value.text = text;
  return value;
}

BoardRecord Board(int number, std::map<uint32_t, FieldValue> stored) {
  BoardRecord board;
  board.SetNumber(*orvale::FindBoardField("boardNumber"), number);
  board.stored.assign(stored.begin(), stored.end());
  return board;
}

TEST(BoardChanges, EveryStoredValueThatDiffersIsReportedInPropertyOrder) {
  // 0x58C00052 is prop52; 0x58C000FF and 0x58C00001 are named by no field.
  const BoardRecord before = Board(3, {{0x58C00001, Number(1)},
                                       {0x58C00052, Number(5)},
                                       {0x58C00053, Number(4)},
                                       {0xB8C00048, Text("Rack")}});
  const BoardRecord after = Board(3, {{0x58C00052, Number(6)},
                                      {0x58C00053, Number(4)},
                                      {0x58C000FF, Number(9)},
                                      {0xB8C00048, Text("Rack")}});
  const std::vector<orvale::BoardChange> changes = orvale::CompareBoards({before}, {after});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].board, "GPIB3");
  struct Expected {
    const char* field;
    std::optional<FieldValue> before;
    std::optional<FieldValue> after;
  };
  const std::vector<Expected> expected = {
      {"0x58C00001", Number(1), std::nullopt},  // gone
      {"prop52", Number(5), Number(6)},         // changed
      {"0x58C000FF", std::nullopt, Number(9)},  // new
  };
  ASSERT_EQ(changes[0].fields.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].field);
    EXPECT_EQ(changes[0].fields[i].field, expected[i].field);
    EXPECT_EQ(changes[0].fields[i].before, expected[i].before);
    EXPECT_EQ(changes[0].fields[i].after, expected[i].after);
  }
  EXPECT_TRUE(orvale::CompareBoards({before}, {before}).empty()) << "the same board: no change";
}

}  // namespace
}  // namespace ks::testing
