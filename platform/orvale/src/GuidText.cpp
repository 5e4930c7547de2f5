/*
 * Turns a GUID into its braced text and back. Letters are written in upper case and read in either
 * case. The first three fields are treated as numbers, most significant digit first, and the last
 * eight bytes are taken in order, so what GuidToText writes reads back as an equal GUID.
 */
#include "orvale/GuidText.h"

#include <cstdio>

namespace orvale {

std::string GuidToText(const GUID& guid) {
  // The text takes 38 characters and the terminating zero, 39 in all.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromText(const std::string& text) {
  // Positions of the 32 hex digits in the 38 characters of the text.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  unsigned char digits[16] = {};
  size_t digit = 0;
  for (size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return std::nullopt;
      continue;
    }
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else
      return std::nullopt;
    // The first digit of a pair moves to the high half when the second arrives: "A5" gives 0x0A,
    // then 0x0A << 4 | 5 = 0xA5.
    digits[digit / 2] = static_cast<unsigned char>(digits[digit / 2] << 4 | value);
    ++digit;
  }
  GUID guid{};
  guid.Data1 = static_cast<decltype(guid.Data1)>(
      static_cast<unsigned long>(digits[0]) << 24 | static_cast<unsigned long>(digits[1]) << 16 |
      static_cast<unsigned long>(digits[2]) << 8 | digits[3]);
  guid.Data2 = static_cast<unsigned short>(digits[4] << 8 | digits[5]);
  guid.Data3 = static_cast<unsigned short>(digits[6] << 8 | digits[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = digits[8 + i];
  return guid;
}

}  // namespace orvale
