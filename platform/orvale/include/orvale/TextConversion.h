// Text as the host moves it between the module, the store, files and the
// terminal: UTF-16 (WCHAR) from and to UTF-8, the system's ANSI code page
// (in which the driver's records and narrow paths are written) from and to
// UTF-8, and a strict test of UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

using WideString = std::basic_string<WCHAR>;

// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const WCHAR* text, size_t units);
std::string Utf8FromWide(const WideString& text);
// UTF-8 of a BSTR; empty for null.
std::string Utf8FromBstr(BSTR text);
// UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
WideString WideFromUtf8(const std::string& text);

// UTF-8 of text in the system's ANSI code page, and back (characters the
// code page lacks become '?'). Natively the code page is UTF-8.
std::string Utf8FromAnsi(const std::string& text);
std::string AnsiFromUtf8(const std::string& text);
// UTF-16 of text in the system's ANSI code page (narrow paths).
WideString WideFromAnsi(const std::string& text);

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(const std::string& bytes);

}  // namespace orvale
