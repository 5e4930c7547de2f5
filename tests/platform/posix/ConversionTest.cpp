// MultiByteToWideChar / WideCharToMultiByte as the module uses them. The
// same expectations hold on Windows and for the Linux layer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "WideLiteral.h"

namespace {

using Wide = std::basic_string<WCHAR>;

// Converts in two calls: the first, without a buffer, answers the size, and the second must write
// exactly that many units. A result of 0 gives an empty text, so a refused call and an empty input
// look alike here.
Wide Widen(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n =
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) return Wide();
  Wide out(static_cast<size_t>(n), 0);
  EXPECT_EQ(
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), &out[0], n), n);
  return out;
}

// The same two steps in the other direction. The last two arguments stay null because Windows
// refuses a default character for UTF-8; other code pages then use their own substitute.
std::string Narrow(UINT cp, const Wide& text) {
  const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n == 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                                nullptr, nullptr),
            n);
  return out;
}

TEST(Conversion, ShiftJisBothWays) {
  // HIRAGANA A, ASCII A, half-width KATAKANA A, KANJI "one".
  const std::string sjis =
      "\x82\xA0"
      "A"
      "\xB1"
      "\x88\xEA";
  // Six bytes give four units: 82 A0 is 3042, 41 stays 0041, the single byte B1 is FF71, and 88 EA
  // is 4E00.
  const Wide wide = {0x3042, 0x0041, 0xFF71, 0x4E00};
  EXPECT_EQ(Widen(932, sjis), wide);
  EXPECT_EQ(Narrow(932, wide), sjis);
}

TEST(Conversion, UsAsciiKeepsSevenBitsAndSubstitutesTheRest) {
  EXPECT_EQ(Widen(20127, "A\x7F"), (Wide{0x41, 0x7F}));
  // The substitute's own value is left open; the size and the "A" after it show that one unit
  // became one byte.
  const std::string narrowed = Narrow(20127, Wide{0x3042, 0x41});
  ASSERT_EQ(narrowed.size(), 2u) << "an unrepresentable unit becomes one substitute";
  EXPECT_EQ(narrowed[1], 'A');
}

TEST(Conversion, Utf8BothWays) {
  // Sequences of two, three and four bytes. The last, F0 9F 98 80, is U+1F600, beyond 16 bits, so
  // it becomes the surrogate pair D83D DE00: nine bytes, four units.
  const std::string utf8 = "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";
  const Wide wide = {0x00E9, 0x3042, 0xD83D, 0xDE00};
  EXPECT_EQ(Widen(CP_UTF8, utf8), wide);
  EXPECT_EQ(Narrow(CP_UTF8, wide), utf8);
}

TEST(Conversion, Utf8ReplacesInvalidInputUnlessAskedToFail) {
  // C3 announces a second byte that does not come, so the cut sequence becomes one U+FFFD.
  EXPECT_EQ(Widen(CP_UTF8, "a\xC3"), (Wide{0x61, 0xFFFD}));
  // Cleared so that the error read below can come from the refused call only.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // A high surrogate without its partner has no UTF-8 form; EF BF BD is U+FFFD, and the x after it
  // is kept.
  EXPECT_EQ(Narrow(CP_UTF8, Wide{0xD800, 0x78}),
            "\xEF\xBF\xBD"
            "x");
}

TEST(Conversion, MinusOneLengthConvertsTheTerminatorToo) {
  WCHAR out[8];
  // With -1 the input runs up to its terminator, which is converted and counted: 3 + 1 = 4.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 8), 4);
  EXPECT_EQ(out[3], 0);
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, W("abc"), -1, narrow, 8, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "abc");
}

TEST(Conversion, RefusesWithTheErrorsWindowsGives) {
  struct Case {
    const char* what;
    UINT cp;
    int bytes;
    int units;
    DWORD error;
  };
  const Case cases[] = {
      {"zero input length", CP_UTF8, 0, 8, ERROR_INVALID_PARAMETER},
      {"unknown code page", 12345, 3, 8, ERROR_INVALID_PARAMETER},
      {"output too small", CP_UTF8, -1, 2, ERROR_INSUFFICIENT_BUFFER},
  };
  // In the last case -1 asks for seven units, six letters and the terminator, where two are
  // offered. The buffer itself has eight, so the size passed is what refuses.
  for (const Case& c : cases) {
    WCHAR out[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, 0, "abcdef", c.bytes, out, c.units), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  char narrow[2];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, W("abcdef"), -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
