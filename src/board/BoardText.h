// The two texts of a board record (nameText, addressText) are narrow texts
// in fields of 100 bytes. A record that comes from a template file, a
// stream or a host need not hold a terminator in them: such a text counts
// as its first 99 characters wherever it is read, so that nothing ever
// reads past its field.
#pragma once

#include <cstddef>
#include <cstring>

inline constexpr size_t kBoardTextField = 100;
// The most characters a board text has.
inline constexpr size_t kBoardTextLimit = kBoardTextField - 1;

// Characters of the text in `field` (100 bytes): up to its terminator, at
// most 99.
inline size_t BoardTextLength(const char* field) noexcept {
  const void* end = std::memchr(field, '\0', kBoardTextLimit);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - field) : kBoardTextLimit;
}

// Copies the text of the 100-byte field `from` into the 100-byte field `to`
// with its terminator; bytes after the terminator are not written.
inline void CopyBoardText(char* to, const char* from) noexcept {
  const size_t length = BoardTextLength(from);
  std::memmove(to, from, length);
  to[length] = '\0';
}
