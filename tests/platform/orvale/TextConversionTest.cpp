// Texts between UTF-8 and the system's ANSI code page (natively UTF-8,
// under Wine Windows-1252): ASCII, embedded NULs included, comes through
// as it is, and a text the code page holds comes back as it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "orvale/TextConversion.h"

namespace ks::testing {
namespace {

TEST(TextConversion, TextsTheCodePageHoldsComeBackAsTheyWent) {
  const std::string cases[] = {
      "",
      "GPIB0",
      std::string("a\0b", 3),
      "\x7F ~ \t\r\n",
      "Pr\xC3\xBC"
      "fstand \xC3\xA9tag\xC3\xA8re",  // "Prüfstand étagère"
  };
  for (const std::string& utf8 : cases) {
    SCOPED_TRACE(utf8);
    const std::string ansi = orvale::AnsiFromUtf8(utf8);
    EXPECT_EQ(orvale::Utf8FromAnsi(ansi), utf8);
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      EXPECT_EQ(ansi, utf8);
    }
  }
}

TEST(TextConversion, ANonAsciiTextGoesThroughTheCodePage) {
  // "ü" is one byte in Windows-1252 and two in UTF-8; a byte that starts
  // a UTF-8 sequence and ends nothing stands for no character.
#if defined(_WIN32)
  const std::string umlaut = "\xFC";
  const std::string broken = "?(";
#else
  const std::string umlaut = "\xC3\xBC";
  const std::string broken = "\xEF\xBF\xBD(";
#endif
  EXPECT_EQ(orvale::AnsiFromUtf8("\xC3\xBC"), umlaut);
  EXPECT_EQ(orvale::Utf8FromAnsi(umlaut), "\xC3\xBC");
  EXPECT_EQ(orvale::AnsiFromUtf8("\xC3("), broken);
}

}  // namespace
}  // namespace ks::testing
