#include "BoardSection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "RecordLayout.h"

namespace brivtel {

namespace {

// The entries a field reads: its own key, and for a text its "Hex" and
// "Tail" entries.
enum Variant { kPlain, kHex, kTail, kVariants };
constexpr const char* kSuffixes[kVariants] = {"", "Hex", "Tail"};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

constexpr size_t NameCount() {
  size_t count = 0;
  for (const Field& field : kFields) count += field.kind == Kind::Text ? 3 : 1;
  return count;
}

// Every key a field reads, upper-cased, for looking an entry's key up.
struct KeyName {
  char text[16];
  size_t length;
  unsigned char field;
  unsigned char variant;
};

// The longest key a field reads, with its suffix.
constexpr size_t LongestKey() {
  size_t longest = 0;
  for (const Field& field : kFields) {
    size_t length = 0;
    while (field.key[length]) ++length;
    if (field.kind == Kind::Text) length += 4;  // "Tail"
    longest = length > longest ? length : longest;
  }
  return longest;
}
static_assert(LongestKey() <= sizeof KeyName::text, "a field's key does not fit a KeyName");

// Orders names by length, then by their bytes.
int CompareNames(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  return std::memcmp(a, b, aLength);
}

const std::array<KeyName, NameCount()>& KeyNames() {
  static const std::array<KeyName, NameCount()> names = [] {
    std::array<KeyName, NameCount()> made{};
    size_t next = 0;
    for (size_t i = 0; i < kFieldCount; ++i) {
      const int variants = kFields[i].kind == Kind::Text ? kVariants : 1;
      for (int variant = 0; variant < variants; ++variant) {
        KeyName& name = made[next++];
        name.length = 0;
        for (const char* part : {kFields[i].key, kSuffixes[variant]})
          for (; *part; ++part) name.text[name.length++] = static_cast<char>(UpperAscii(*part));
        name.field = static_cast<unsigned char>(i);
        name.variant = static_cast<unsigned char>(variant);
      }
    }
    std::sort(made.begin(), made.end(), [](const KeyName& a, const KeyName& b) {
      return CompareNames(a.text, a.length, b.text, b.length) < 0;
    });
    return made;
  }();
  return names;
}

// The field key that `key` is (without regard to ASCII case), or null.
const KeyName* LookUp(const Text& key) {
  char folded[sizeof KeyName::text];
  if (key.size() > sizeof folded) return nullptr;
  for (size_t i = 0; i < key.size(); ++i) folded[i] = static_cast<char>(UpperAscii(key[i]));
  const auto& names = KeyNames();
  const auto found = std::lower_bound(
      names.begin(), names.end(), key.size(), [&](const KeyName& name, size_t length) {
        return CompareNames(name.text, name.length, folded, length) < 0;
      });
  if (found == names.end() || CompareNames(found->text, found->length, folded, key.size()) != 0)
    return nullptr;
  return &*found;
}

// The first entry of each key a field reads, in one pass over the entries.
struct FieldEntries {
  explicit FieldEntries(const Entries& entries) {
    for (const Entry& entry : entries) {
      const KeyName* name = LookUp(entry.key);
      if (name && !first[name->field][name->variant]) first[name->field][name->variant] = &entry;
    }
  }
  const Entry* first[kFieldCount][kVariants] = {};
};

// "<field><suffix> = " on a line of its own, the value then to follow.
void AppendKey(Text* out, const char* field, const char* suffix) {
  out->append(field);
  out->append(suffix);
  out->append(" = ", 3);
}

void AppendHex(Text* out, const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    const char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0x0F]};
    out->append(pair, 2);
  }
}

void AppendDecimal(Text* out, long long value) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* at = end;
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  out->append(at, static_cast<size_t>(end - at));
}

// Bytes up to the last non-zero one.
size_t SignificantLength(const unsigned char* bytes, size_t count) {
  while (count > 0 && bytes[count - 1] == 0) --count;
  return count;
}

void FormatText(Text* out, const char* key, const unsigned char* field) {
  const void* nul = std::memchr(field, 0, kTextBytes);
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - field) : kTextBytes;
  const bool oneLine = !std::memchr(field, '\r', length) && !std::memchr(field, '\n', length);
  if (!oneLine) {
    AppendKey(out, key, "Hex");
    AppendHex(out, field, SignificantLength(field, kTextBytes));
    out->append("\r\n", 2);
    return;
  }
  AppendKey(out, key, "");
  out->push_back('"');
  out->append(reinterpret_cast<const char*>(field), length);
  out->append("\"\r\n", 3);
  if (length < kTextBytes) {
    const unsigned char* tail = field + length + 1;
    const size_t tailLength = SignificantLength(tail, kTextBytes - length - 1);
    if (tailLength > 0) {
      AppendKey(out, key, "Tail");
      AppendHex(out, tail, tailLength);
      out->append("\r\n", 2);
    }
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
bool ParseHex(const Text& text, unsigned char* out, size_t room) {
  const size_t digits = text.size();
  if (digits % 2 != 0 || digits / 2 > room) return false;
  for (size_t i = 0; i < digits / 2; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

// A decimal number with an optional sign, or "0x" hexadecimal, within
// [low, high].
bool ParseNumber(const Text& value, int64_t low, int64_t high, int64_t* result) {
  const char* text = value.c_str();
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
    const int digit =
        base == 16 ? HexDigit(*text) : (*text >= '0' && *text <= '9' ? *text - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > (int64_t{1} << 33)) return false;
  }
  const int64_t number = negative ? -magnitude : magnitude;
  if (number < low || number > high) return false;
  *result = number;
  return true;
}

// The 100 bytes of a text field as its entries (`entries`: plain, Hex,
// Tail) give them; false, and the field untouched, when they are missing or
// malformed.
bool ParseText(const Entry* const* entries, unsigned char* field) {
  unsigned char bytes[kTextBytes] = {};
  if (const Entry* hex = entries[kHex]) {
    if (!ParseHex(hex->value, bytes, kTextBytes)) return false;
    std::memcpy(field, bytes, kTextBytes);
    return true;
  }
  const Entry* text = entries[kPlain];
  if (!text) return false;
  // A NUL cannot stand in a line, so the value is all text bytes.
  const size_t length = text->value.size();
  if (length > kTextBytes) return false;
  std::memcpy(bytes, text->value.data(), length);
  if (const Entry* tail = entries[kTail]) {
    if (length >= kTextBytes) return false;
    if (!ParseHex(tail->value, bytes + length + 1, kTextBytes - length - 1)) return false;
  }
  std::memcpy(field, bytes, kTextBytes);
  return true;
}

}  // namespace

Text FormatBoardSection(const char* name, const unsigned char* bytes) {
  Text out;
  // Room for the longest section, texts in hexadecimal and all: one block.
  out.reserve(std::strlen(name) + 1536);
  out.push_back('[');
  out.append(name);
  out.append("]\r\n", 3);
  for (const Field& field : kFields) {
    const unsigned char* at = bytes + field.offset;
    switch (field.kind) {
      case Kind::Byte:
        AppendKey(&out, field.key, "");
        AppendDecimal(&out, *at);
        out.append("\r\n", 2);
        break;
      case Kind::Int32: {
        int32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        AppendKey(&out, field.key, "");
        AppendDecimal(&out, value);
        out.append("\r\n", 2);
        break;
      }
      case Kind::Text: FormatText(&out, field.key, at); break;
    }
  }
  return out;
}

void ApplyBoardSection(const Entries& entries, unsigned char* bytes) {
  const FieldEntries found(entries);
  for (size_t i = 0; i < kFieldCount; ++i) {
    const Field& field = kFields[i];
    unsigned char* at = bytes + field.offset;
    if (field.kind == Kind::Text) {
      ParseText(found.first[i], at);
      continue;
    }
    const Entry* entry = found.first[i][kPlain];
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
