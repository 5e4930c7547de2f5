// The driver's board record as this library reads and writes it: 235
// bytes, little-endian, packed, with two 32-bit fields at unaligned offsets
// and two 100-byte NUL-terminated texts. Callers hand it over as raw bytes
// (struct BoardTemplate in brivtel.h); every field is reached by its offset.
#pragma once

#include <cstddef>

namespace brivtel {

constexpr size_t kRecordBytes = 235;
constexpr size_t kTextBytes = 100;

enum class Kind { Byte, Int32, Text };

struct Field {
  const char* key;
  size_t offset;
  Kind kind;
};

// Every byte of the record, in its order; the bytes no field names are
// "byte<offset>".
constexpr Field kFields[] = {
    {"prop47Flag", 0, Kind::Byte},    {"boardNumber", 1, Kind::Byte},
    {"nameText", 2, Kind::Text},      {"prop49", 102, Kind::Int32},
    {"prop14", 106, Kind::Byte},      {"prop4AFlag", 107, Kind::Byte},
    {"prop4B", 108, Kind::Byte},      {"byte109", 109, Kind::Byte},
    {"byte110", 110, Kind::Byte},     {"prop4C", 111, Kind::Byte},
    {"prop4DFlag", 112, Kind::Byte},  {"prop4EFlag", 113, Kind::Byte},
    {"prop4FFlag", 114, Kind::Byte},  {"prop50Flag", 115, Kind::Byte},
    {"addressText", 116, Kind::Text}, {"prop52", 216, Kind::Byte},
    {"byte217", 217, Kind::Byte},     {"byte218", 218, Kind::Byte},
    {"prop53", 219, Kind::Byte},      {"byte220", 220, Kind::Byte},
    {"byte221", 221, Kind::Byte},     {"prop55", 222, Kind::Byte},
    {"byte223", 223, Kind::Byte},     {"prop54", 224, Kind::Byte},
    {"prop56Flag", 225, Kind::Byte},  {"byte226", 226, Kind::Byte},
    {"prop57", 227, Kind::Int32},     {"byte231", 231, Kind::Byte},
    {"prop58Flag", 232, Kind::Byte},  {"prop59", 233, Kind::Byte},
    {"prop5A", 234, Kind::Byte},
};

constexpr size_t FieldBytes(Kind kind) {
  return kind == Kind::Byte ? 1 : kind == Kind::Int32 ? 4 : kTextBytes;
}

constexpr bool FieldsCoverTheRecord() {
  size_t next = 0;
  for (const Field& field : kFields) {
    if (field.offset != next) return false;
    next += FieldBytes(field.kind);
  }
  return next == kRecordBytes;
}
static_assert(FieldsCoverTheRecord(), "every byte of the record has exactly one entry");

inline unsigned char UpperAscii(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// Section names and keys compare without regard to ASCII case.
inline bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace brivtel
