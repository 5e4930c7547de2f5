// UTF-16 (the store's wide text) to and from UTF-8 (the store file's text).
#pragma once

#include <windows.h>

#include <string>

namespace ovs {

// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const std::basic_string<WCHAR>& text);

// UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
std::basic_string<WCHAR> WideFromUtf8(const std::string& text);

}  // namespace ovs
