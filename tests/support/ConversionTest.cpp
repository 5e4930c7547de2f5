/*
 * Checks the conversions between narrow and wide text by running them on real code pages, on a
 * hook that refuses to convert and on an allocator that fails. Widen and Narrow wrap the two
 * allocating conversions: they pass a range, copy the result into a string and free the buffer
 * with _memDelete. NarrowIntoBuffer is tested apart, since it writes into the caller's buffer and
 * cuts the text to fit. The refusal test shares the globals failAt and calls with its hook, so
 * both have to be set before the hook is installed.
 */
#include <gtest/gtest.h>
#include <kspalu.h>

#include <cstring>
#include <string>

#include "AllocationFaults.h"
#include "support/Exceptions.h"
#include "support/WideText.h"
#include "support/osdep/AnsiToWide.h"
#include "support/osdep/ConversionHooks.h"
#include "support/osdep/WinError.h"

using ks::tvk::WideString;
using ks::tvk::osdep::AnsiToWide;
using ks::tvk::osdep::NarrowIntoBuffer;
using ks::tvk::osdep::WideToAnsi;
using ks::tvk::osdep::WinError;
namespace hooks = ks::tvk::osdep::testing;

namespace {

// Works on ranges, so the length comes from the two pointers and not from a terminator. The caller
// gets a copy and has nothing to free.
WideString Widen(const std::string& text, const char* codePage = "") {
  WCHAR* begin = nullptr;
  WCHAR* end = nullptr;
  AnsiToWide(text.data(), text.data() + text.size(), codePage, &begin, &end);
  // `end` points at the terminator, which is therefore not part of the range copied below.
  EXPECT_EQ(*end, 0) << "the result is terminated";
  WideString result(begin, end);
  _memDelete(begin);
  return result;
}

std::string Narrow(const WideString& text, const char* codePage = "") {
  char* begin = nullptr;
  char* end = nullptr;
  WideToAnsi(text.data(), text.data() + text.size(), codePage, &begin, &end);
  EXPECT_EQ(*end, '\0');
  std::string result(begin, end);
  _memDelete(begin);
  return result;
}

TEST(AnsiToWide, ConvertsWithTheNamedCodePage) {
  EXPECT_EQ(Widen("GPIB0 (ABC)"), WideString(WSTR("GPIB0 (ABC)")));
  // Each character takes two bytes in this code page: 82 A0 becomes U+3042 and 88 EA becomes
  // U+4E00, so four bytes give two units.
  EXPECT_EQ(Widen("\x82\xA0\x88\xEA", "cp932"), (WideString{0x3042, 0x4E00}));
  EXPECT_EQ(Widen("abc", "US-ASCII"), WideString(WSTR("abc")));
}

TEST(AnsiToWide, EmptyInputGivesATerminatedEmptyBuffer) {
  const char text[] = "x";
  WCHAR* begin = nullptr;
  WCHAR* end = nullptr;
  // Equal pointers make an empty range although the text behind them is not empty; its 'x' must
  // not be converted.
  AnsiToWide(text, text, "", &begin, &end);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin, end);
  EXPECT_EQ(*begin, 0);
  _memDelete(begin);
}

// The name has to be checked even when there is nothing to convert, and the output pointer stays
// null.
TEST(AnsiToWide, UnknownCodePageThrowsEvenForEmptyInput) {
  const char text[] = "";
  WCHAR* begin = nullptr;
  WCHAR* end = nullptr;
  EXPECT_THROW(AnsiToWide(text, text, "latin1", &begin, &end), ks::tvk::exception::InvalidLocale);
  EXPECT_EQ(begin, nullptr);
}

// Stands in for a system that refuses the conversion with `kError`, on the
// sizing call (failAt 1) or on the converting call (failAt 2).
constexpr DWORD kError = ERROR_NO_UNICODE_TRANSLATION;
// The hook is a plain function pointer without a context argument, so its settings live in
// globals.
int failAt = 1;
int calls = 0;
int WINAPI RefusingWiden(UINT cp, DWORD flags, LPCCH text, int bytes, LPWSTR out, int units) {
  // Calls other than the chosen one go to the real function. With failAt 2 the sizing call thus
  // returns a true size, and the refusal comes when a buffer may already exist.
  if (++calls == failAt) {
    SetLastError(kError);
    return 0;
  }
  return MultiByteToWideChar(cp, flags, text, bytes, out, units);
}

TEST(AnsiToWide, RefusedWideningThrowsWinErrorWithTheThreadsError) {
  for (int at : {1, 2}) {
    failAt = at;
    calls = 0;
    hooks::SetMultiByteToWideChar(&RefusingWiden);
    WCHAR* begin = nullptr;
    WCHAR* end = nullptr;
    const std::string text = "abc";
    try {
      AnsiToWide(text.data(), text.data() + 3, "", &begin, &end);
      ADD_FAILURE() << "no exception when call " << at << " fails";
    } catch (const WinError& e) {
      EXPECT_EQ(e.errorNumber(), kError);
      EXPECT_GT(e.line, 0);
    }
    // The hook is taken out before the next round and before later tests, which need the real
    // conversion.
    hooks::SetMultiByteToWideChar(nullptr);
    EXPECT_EQ(begin, nullptr) << "nothing is handed out; the leak check sees the buffer freed";
  }
}

TEST(AnsiToWide, ExhaustedAllocatorThrowsBadAllocAndLeaksNothing) {
  ks::testing::ForEachAllocationFault(ks::testing::Allocator::Module,
                                      [](const ks::testing::FaultRun& run) {
                                        // Declared outside the try block so that its content can
                                        // be checked after a run that did not throw.
                                        WideString widened;
                                        bool thrown = false;
                                        try {
                                          widened = Widen("abc");
                                        } catch (const std::bad_alloc&) {
                                          thrown = true;
                                        }
                                        // An exception has to come exactly in those runs whose
                                        // fault was met; a run that misses its fault must give the
                                        // full text.
                                        EXPECT_EQ(thrown, run.Met());
                                        if (!thrown) {
                                          EXPECT_EQ(widened, WideString(WSTR("abc")));
                                        }
                                      });
}

TEST(WideToAnsi, ConvertsAndSubstitutesWhatTheCodePageLacks) {
  EXPECT_EQ(Narrow(WSTR("GPIB1")), "GPIB1");
  EXPECT_EQ(Narrow(WideString{0x3042, 0x4E00}, "cp932"), "\x82\xA0\x88\xEA");
  // U+3042 has no place in ASCII and is replaced by one character. Which one is left open: the
  // test checks the length and the 'A' after it.
  const std::string substituted = Narrow(WideString{0x3042, 'A'}, "US-ASCII");
  ASSERT_EQ(substituted.size(), 2u) << "narrowing does not fail on unrepresentable text";
  EXPECT_EQ(substituted[1], 'A');
  EXPECT_EQ(Narrow(WideString()), "");
}

#if !defined(_WIN32)
TEST(WideToAnsi, SystemCodePageIsUtf8OnLinux) {
  // U+00E9 is C3 A9 in UTF-8; the test converts it in both directions.
  EXPECT_EQ(Narrow(WideString{0x00E9}), "\xC3\xA9");
  EXPECT_EQ(Widen("\xC3\xA9"), WideString{0x00E9});
}
#endif

// The size includes the terminator: "abcdef" in 4 bytes leaves room for "abc", and in 1 byte for
// nothing. Null text counts as empty.
TEST(NarrowIntoBuffer, AlwaysLeavesATerminatedTextCutToTheBuffer) {
  struct Case {
    const WCHAR* text;
    int size;
    const char* expected;
  };
  const Case cases[] = {
      {WSTR("abc"), 8, "abc"}, {WSTR("abc"), 4, "abc"}, {WSTR("abcdef"), 4, "abc"},
      {WSTR("abcdef"), 1, ""}, {WSTR(""), 4, ""},       {nullptr, 4, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes an overrun visible: the byte at buffer[size] must still be 'X'. The largest
    // size used is 8, so that byte lies inside the array.
    std::memset(buffer, 'X', sizeof buffer);
    const int length = NarrowIntoBuffer(c.text, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
    EXPECT_EQ(buffer[c.size], 'X') << "nothing is written past the buffer";
  }
}

#if !defined(_WIN32)
TEST(NarrowIntoBuffer, CutsBetweenWholeCharacters) {
  char buffer[8];
  // U+00E9 takes two bytes: three bytes of room keep one of them.
  NarrowIntoBuffer(WSTR("\u00e9\u00e9"), buffer, 4);
  EXPECT_STREQ(buffer, "\xC3\xA9");
  // A surrogate pair (four bytes) is never halved.
  const WCHAR pair[] = {'a', 0xD83D, 0xDE00, 0};
  // Five bytes leave four for text. The 'a' takes one, the pair needs four and finds three, so it
  // is dropped whole.
  NarrowIntoBuffer(pair, buffer, 5);
  EXPECT_STREQ(buffer, "a");
}
#endif

}  // namespace
