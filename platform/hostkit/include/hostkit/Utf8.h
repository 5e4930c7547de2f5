// UTF-8, the text of files and of the terminal, from and to UTF-16, the
// text of the module, the store and Windows.
#pragma once

#include <windows.h>

#include <string>

namespace hostkit {

using Utf16 = std::basic_string<WCHAR>;

// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const WCHAR* text, size_t units);
std::string Utf8FromUtf16(const Utf16& text);
// UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
Utf16 Utf16FromUtf8(const std::string& text);
// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(const std::string& bytes);

}  // namespace hostkit
