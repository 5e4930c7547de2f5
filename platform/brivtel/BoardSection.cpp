#include "BoardSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace brivtel {

namespace {

// The first entry of `section` whose key is `key`, or null.
const TemplateEntry* FindEntry(const TemplateSection& section, const std::string& key) {
  const int32_t count = TemplateSection_EntryCount(&section);
  for (int32_t i = 1; i <= count; ++i) {
    const TemplateEntry* entry = TemplateSection_Entry(&section, i);
    if (EqualIgnoringCase(entry->key, key.c_str())) return entry;
  }
  return nullptr;
}

void AppendEntry(std::string* out, const std::string& key, const std::string& value) {
  *out += key;
  *out += " = ";
  *out += value;
  *out += "\r\n";
}

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Bytes up to the last non-zero one.
size_t SignificantLength(const unsigned char* bytes, size_t count) {
  while (count > 0 && bytes[count - 1] == 0) --count;
  return count;
}

void FormatText(std::string* out, const char* key, const unsigned char* field) {
  const void* nul = std::memchr(field, 0, kTextBytes);
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - field) : kTextBytes;
  const bool oneLine = !std::memchr(field, '\r', length) && !std::memchr(field, '\n', length);
  if (!oneLine) {
    AppendEntry(out, std::string(key) + "Hex", Hex(field, SignificantLength(field, kTextBytes)));
    return;
  }
  AppendEntry(out, key, "\"" + std::string(reinterpret_cast<const char*>(field), length) + "\"");
  if (length < kTextBytes) {
    const unsigned char* tail = field + length + 1;
    const size_t tailLength = SignificantLength(tail, kTextBytes - length - 1);
    if (tailLength > 0) AppendEntry(out, std::string(key) + "Tail", Hex(tail, tailLength));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digit pairs into `out` (at most `room` bytes); false when the
// text is not that.
bool ParseHex(const char* text, unsigned char* out, size_t room, size_t* count) {
  const size_t digits = std::strlen(text);
  if (digits % 2 != 0 || digits / 2 > room) return false;
  for (size_t i = 0; i < digits / 2; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  *count = digits / 2;
  return true;
}

// A decimal number with an optional sign, or "0x" hexadecimal, within
// [low, high].
bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0') return false;
  int64_t magnitude = 0;
  for (; *text; ++text) {
    const int digit = base == 16 ? HexDigit(*text) : (*text >= '0' && *text <= '9' ? *text - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > (int64_t{1} << 33)) return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

// The 100 bytes of a text field as its entries give them; false when they
// are missing or malformed.
bool ParseText(const TemplateSection& section, const char* key, unsigned char* field) {
  unsigned char bytes[kTextBytes] = {};
  size_t count = 0;
  if (const TemplateEntry* hex = FindEntry(section, std::string(key) + "Hex")) {
    if (!ParseHex(hex->value, bytes, kTextBytes, &count)) return false;
    std::memcpy(field, bytes, kTextBytes);
    return true;
  }
  const TemplateEntry* text = FindEntry(section, key);
  if (!text) return false;
  const size_t length = std::strlen(text->value);
  if (length > kTextBytes) return false;
  std::memcpy(bytes, text->value, length);
  if (const TemplateEntry* tail = FindEntry(section, std::string(key) + "Tail")) {
    if (length >= kTextBytes) return false;
    if (!ParseHex(tail->value, bytes + length + 1, kTextBytes - length - 1, &count)) return false;
  }
  std::memcpy(field, bytes, kTextBytes);
  return true;
}

}  // namespace

std::string FormatBoardSection(const char* name, const unsigned char* bytes) {
  std::string out = "[" + std::string(name) + "]\r\n";
  for (const Field& field : kFields) {
    const unsigned char* at = bytes + field.offset;
    switch (field.kind) {
      case Kind::Byte:
        AppendEntry(&out, field.key, std::to_string(*at));
        break;
      case Kind::Int32: {
        int32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        AppendEntry(&out, field.key, std::to_string(value));
        break;
      }
      case Kind::Text:
        FormatText(&out, field.key, at);
        break;
    }
  }
  return out;
}

void ApplyBoardSection(const TemplateSection& section, unsigned char* bytes) {
  for (const Field& field : kFields) {
    unsigned char* at = bytes + field.offset;
    if (field.kind == Kind::Text) {
      ParseText(section, field.key, at);
      continue;
    }
    const TemplateEntry* entry = FindEntry(section, field.key);
    if (!entry) continue;
    int64_t value = 0;
    if (field.kind == Kind::Byte) {
      if (ParseNumber(entry->value, 0, 0xFF, &value)) *at = static_cast<unsigned char>(value);
    } else if (ParseNumber(entry->value, INT32_MIN, UINT32_MAX, &value)) {
      const uint32_t bits = static_cast<uint32_t>(value);
      std::memcpy(at, &bits, sizeof bits);
    }
  }
}

bool IsWritableSectionName(const char* name) {
  if (!name || name[0] == '\0') return false;
  const size_t length = std::strlen(name);
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  if (blank(name[0]) || blank(name[length - 1])) return false;
  return !std::strpbrk(name, "]\r\n");
}

}  // namespace brivtel
