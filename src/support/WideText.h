// Wide (16-bit) text helpers that read the same in both builds: WCHAR is
// wchar_t on Windows and char16_t on Linux.
#pragma once

#include <windows.h>

#include <string>

#if defined(_WIN32)
#define KS_WIDE_CAT(s) L##s
#else
#define KS_WIDE_CAT(s) u##s
#endif
// A wide literal of WCHAR units: WSTR("kce").
#define WSTR(s) KS_WIDE_CAT(s)

namespace ks::tvk {

using WideString = std::basic_string<WCHAR>;

// Units before the terminator; 0 for a null text.
inline size_t WideLength(const WCHAR* text) {
  return text ? std::char_traits<WCHAR>::length(text) : 0;
}

// Widens the ASCII text `text` unit by unit into `out`, cut to what fits
// with its terminator.
template <size_t N>
void WidenAscii(const char* text, WCHAR (&out)[N]) {
  static_assert(N > 0, "room for the terminator");
  size_t i = 0;
  for (; text[i] && i + 1 < N; ++i)
    out[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

}  // namespace ks::tvk
