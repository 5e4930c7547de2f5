/*
 * Converts a GUID to its braced text and back. Parsing is one left-to-right pass over a shared
 * cursor: Expect and ReadHex each move it past what they accept, and the first mismatch ends the
 * parse. The fields gather in a local, which is copied out only after the closing brace has
 * matched.
 */
#include "GuidText.h"

#include <cstdio>

namespace ovs {

std::string GuidToText(const GUID& guid) {
  // The text takes 38 characters, 39 bytes with its terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `at`, moving past them.
bool ReadHex(const std::string& text, size_t& at, int digits, unsigned long& value) {
  // At most 8 digits are asked for, so the value fits 32 bits. On failure it holds only the digits
  // read so far.
  value = 0;
  for (int i = 0; i < digits; ++i, ++at) {
    if (at >= text.size()) return false;
    const int digit = HexDigit(text[at]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return true;
}

bool Expect(const std::string& text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

bool GuidFromText(const std::string& text, GUID* guid) {
  GUID parsed;
  unsigned long part = 0;
  size_t at = 0;
  if (!Expect(text, at, '{') || !ReadHex(text, at, 8, part)) return false;
  parsed.Data1 = static_cast<uint32_t>(part);
  if (!Expect(text, at, '-') || !ReadHex(text, at, 4, part)) return false;
  parsed.Data2 = static_cast<uint16_t>(part);
  if (!Expect(text, at, '-') || !ReadHex(text, at, 4, part)) return false;
  parsed.Data3 = static_cast<uint16_t>(part);
  for (int i = 0; i < 8; ++i) {
    // Dashes before bytes 0 and 2 split Data4 into groups of 4 and 12 digits.
    if ((i == 0 || i == 2) && !Expect(text, at, '-')) return false;
    if (!ReadHex(text, at, 2, part)) return false;
    parsed.Data4[i] = static_cast<uint8_t>(part);
  }
  if (!Expect(text, at, '}') || at != text.size()) return false;
  *guid = parsed;
  return true;
}

}  // namespace ovs
