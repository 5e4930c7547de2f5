// The keys of a store document's "ints" and "texts": a property identifier
// as "0x" and hex digits. The store writes eight upper-case digits and
// reads one to eight of either case (and "0X").
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovs {

// The version of the store document that the store reads and writes.
inline constexpr int kStoreDocumentVersion = 1;

// Writes "0x" and eight upper-case hex digits of `property` at `out` (10
// characters, no terminator).
inline void WritePropertyKey(uint32_t property, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 8; ++i) out[2 + i] = kDigits[(property >> (28 - 4 * i)) & 0xF];
}

// The value of the hex digit `c` (either case); false for any other
// character.
inline bool HexDigitValue(char c, uint32_t* digit) {
  if (c >= '0' && c <= '9')
    *digit = static_cast<uint32_t>(c - '0');
  else if (c >= 'a' && c <= 'f')
    *digit = static_cast<uint32_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    *digit = static_cast<uint32_t>(c - 'A' + 10);
  else
    return false;
  return true;
}

// The property of the key of `size` bytes at `key`; false for a key that is
// not "0x" and one to eight hex digits.
inline bool PropertyFromKey(const char* key, size_t size, uint32_t* property) {
  if (size < 3 || size > 10 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X')) return false;
  uint32_t value = 0;
  for (size_t i = 2; i < size; ++i) {
    uint32_t digit;
    if (!HexDigitValue(key[i], &digit)) return false;
    value = value * 16 + digit;
  }
  *property = value;
  return true;
}

}  // namespace ovs
