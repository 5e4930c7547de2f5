// The character rules of the template reader, fixed to the C locale
// whatever locale the process runs in: white space is space, tab, LF, VT,
// FF and CR; bytes from 0x80 up are neither white space nor letters.
#pragma once

#include <cstddef>

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline unsigned char ToUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when the `length` characters at `text` are all white space (or none).
inline bool IsBlank(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!IsSpace(text[i])) return false;
  return true;
}

inline const char* SkipSpace(const char* text) {
  while (IsSpace(*text)) ++text;
  return text;
}

// The end of [first, last) without its trailing white space.
inline const char* TrimEnd(const char* first, const char* last) {
  while (last > first && IsSpace(last[-1])) --last;
  return last;
}
