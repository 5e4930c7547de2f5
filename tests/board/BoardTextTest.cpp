// The texts of a board record are read within their 100-byte fields: one
// without a terminator counts as its first 99 characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/BoardText.h"

namespace {

TEST(BoardText, ATextCountsUpToItsTerminatorAndAtMost99Characters) {
  struct Case {
    const char* what;
    size_t terminatorAt;  // 100: none in the field
    size_t length;
  };
  for (const Case& c : {Case{"empty", 0, 0}, Case{"short", 5, 5}, Case{"98 characters", 98, 98},
                        Case{"99 characters", 99, 99}, Case{"no terminator", 100, 99}}) {
    SCOPED_TRACE(c.what);
    // The field is followed by bytes that are no part of it.
    char bytes[kBoardTextField + 8];
    std::memset(bytes, 'q', sizeof bytes);
    if (c.terminatorAt < kBoardTextField) bytes[c.terminatorAt] = '\0';
    EXPECT_EQ(BoardTextLength(bytes), c.length);

    char copy[kBoardTextField + 8];
    std::memset(copy, '#', sizeof copy);
    CopyBoardText(copy, bytes);
    EXPECT_EQ(std::string(copy), std::string(c.length, 'q'));
    EXPECT_EQ(copy[c.length + 1], '#') << "nothing after the terminator is written";
  }
}

}  // namespace
