/*
 * Converts text between UTF-8, UTF-16 and the system's ANSI code page, with UTF-16 as the middle
 * step. The hostkit functions do the UTF-8 side and the Windows calls the code page side. A code
 * page conversion that fails gives an empty string, which callers can't tell from empty input.
 */
#include "orvale/TextConversion.h"

#include "hostkit/Utf8.h"

namespace orvale {

namespace {

// Converts between a code page and UTF-16 through the system.
WideString WideFromCodePage(UINT codePage, const std::string& text) {
  // The system call takes a length of zero as an error, so empty text is answered here.
  if (text.empty()) return WideString();
  // The first call only measures. With an explicit length no terminator is counted, so "abc" gives
  // exactly 3 units.
  const int units =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return WideString();
  WideString wide(static_cast<size_t>(units), WCHAR(0));
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
  return wide;
}

std::string CodePageFromWide(UINT codePage, const WideString& text) {
  if (text.empty()) return std::string();
  // Characters that the code page lacks are replaced, and the null last argument means that
  // nothing reports it.
  const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], bytes,
                      nullptr, nullptr);
  return narrow;
}

// ASCII reads the same in UTF-8 and in every ANSI code page: it needs no
// trip through UTF-16.
bool IsAscii(const std::string& text) {
  // The cast matters where char is signed: byte 0xE9 would be negative and pass as ASCII.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string Utf8FromWide(const WCHAR* text, size_t units) {
  return text ? hostkit::Utf8FromUtf16(text, units) : std::string();
}

std::string Utf8FromWide(const WideString& text) { return hostkit::Utf8FromUtf16(text); }

std::string Utf8FromBstr(BSTR text) {
  // The stored length is used, so null characters inside the text are kept.
  return text ? Utf8FromWide(text, SysStringLen(text)) : std::string();
}

WideString WideFromUtf8(const std::string& text) { return hostkit::Utf16FromUtf8(text); }

std::string Utf8FromAnsi(const std::string& text) {
  if (IsAscii(text)) return text;
  return Utf8FromWide(WideFromCodePage(CP_ACP, text));
}

std::string AnsiFromUtf8(const std::string& text) {
  if (IsAscii(text)) return text;
  return CodePageFromWide(CP_ACP, WideFromUtf8(text));
}

WideString WideFromAnsi(const std::string& text) { return WideFromCodePage(CP_ACP, text); }

bool IsValidUtf8(const std::string& bytes) { return hostkit::IsValidUtf8(bytes); }

}  // namespace orvale
