// The board record's defaults, byte by byte.
#include <gtest/gtest.h>

#include <cstring>

#include "board/BoardTemplate.h"

namespace {

// The record is built inside a buffer filled with 0xAA, so a byte that InitBoardTemplate skips
// still reads 0xAA, while a zero it stores shows as zero.
TEST(BoardTemplate, FreshRecordHoldsTheDefaultsAndLeavesTextTailsAlone) {
  unsigned char bytes[sizeof(BoardTemplate)];
  std::memset(bytes, 0xAA, sizeof bytes);
  BoardTemplate* record = reinterpret_cast<BoardTemplate*>(bytes);
  EXPECT_EQ(InitBoardTemplate(record), record);

  // The final loop runs to sizeof(BoardTemplate), so this array must have exactly as many entries
  // as the record has bytes.
  unsigned char expected[235];
  std::memset(expected, 0, sizeof expected);
  expected[0] = 1;
  // Five bytes take in the terminator: offsets 2 to 6 are written, and 7 to 101 keep the fill.
  std::memcpy(expected + 2, "None", 5);
  std::memset(expected + 7, 0xAA, 102 - 7);  // after the name's terminator: untouched
  expected[106] = 0xFF;
  expected[108] = 0xFF;
  expected[110] = 1;
  expected[115] = 1;
  std::memcpy(expected + 116, "xxx.xxx.xxx.xxx", 16);
  std::memset(expected + 132, 0xAA, 216 - 132);  // after the address's terminator
  expected[225] = 1;
  std::memset(expected + 227, 0xFF, 4);  // prop57 = -1
  expected[233] = 2;
  expected[234] = 13;
  for (size_t i = 0; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;

  // The braces make a temporary copy, because EXPECT_EQ binds references and a field at offset 227
  // is not aligned for int32_t.
  EXPECT_EQ(int32_t{record->prop57}, -1);
  EXPECT_EQ(record->prop14, kNoBoard);
}

}  // namespace
