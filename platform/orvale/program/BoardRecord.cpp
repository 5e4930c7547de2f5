/*
 * Keeps one board as a flat block of 235 bytes and reaches it through a table of offsets, kinds
 * and store properties. The table is built once, and the accessors trust the entry they are given
 * for offset and width, so a field has to come from that table. Numbers lie lowest byte first
 * whatever the host's own order, and texts fill fixed fields of 100 bytes. SetFromStore and
 * StoreValue translate between these bytes and the store's 32-bit values.
 */
#include "BoardRecord.h"

#include <algorithm>
#include <cstring>

namespace orvale {

namespace {

constexpr uint32_t kNoProperty = 0;

std::vector<BoardField> MakeFields() {
  using K = FieldKind;
  // Each entry starts where the one before it ends: nameText at 2 takes 100 bytes up to 102, where
  // prop49 starts and takes four up to 106. A changed kind or offset breaks this chain.
  return {
      {"prop47Flag", 0, K::Byte, 0x58C00047, true},
      {"boardNumber", 1, K::Byte, 0x58C00013, false},
      {"nameText", 2, K::Text, 0xB8C00048, false},
      {"prop49", 102, K::Int32, 0x58C00049, false},
      {"prop14", 106, K::Byte, 0x58C00014, false},
      {"prop4AFlag", 107, K::Byte, 0x58C0004A, true},
      {"prop4B", 108, K::Byte, 0x58C0004B, false},
      {"byte109", 109, K::Byte, kNoProperty, false},
      {"byte110", 110, K::Byte, kNoProperty, false},
      {"prop4C", 111, K::Byte, 0x58C0004C, false},
      {"prop4DFlag", 112, K::Byte, 0x58C0004D, true},
      {"prop4EFlag", 113, K::Byte, 0x58C0004E, true},
      {"prop4FFlag", 114, K::Byte, 0x58C0004F, true},
      {"prop50Flag", 115, K::Byte, 0x58C00050, true},
      {"addressText", 116, K::Text, 0xB8C00051, false},
      {"prop52", 216, K::Byte, 0x58C00052, false},
      {"byte217", 217, K::Byte, kNoProperty, false},
      {"byte218", 218, K::Byte, kNoProperty, false},
      {"prop53", 219, K::Byte, 0x58C00053, false},
      {"byte220", 220, K::Byte, kNoProperty, false},
      {"byte221", 221, K::Byte, kNoProperty, false},
      {"prop55", 222, K::Byte, 0x58C00055, false},
      {"byte223", 223, K::Byte, kNoProperty, false},
      {"prop54", 224, K::Byte, 0x58C00054, false},
      {"prop56Flag", 225, K::Byte, 0x58C00056, false},
      {"byte226", 226, K::Byte, kNoProperty, false},
      {"prop57", 227, K::Int32, 0x58C00057, false},
      {"byte231", 231, K::Byte, kNoProperty, false},
      {"prop58Flag", 232, K::Byte, 0x58C00058, true},
      {"prop59", 233, K::Byte, 0x58C00059, false},
      {"prop5A", 234, K::Byte, 0x58C0005A, false},
  };
}

size_t Width(FieldKind kind) {
  return kind == FieldKind::Byte ? 1 : kind == FieldKind::Int32 ? 4 : BoardRecord::kTextBytes;
}

}  // namespace

const std::vector<BoardField>& BoardFields() {
  // Built on the first call and not changed afterwards, so the pointers that FindBoardField
  // returns into it stay valid.
  static const std::vector<BoardField> fields = MakeFields();
  return fields;
}

const BoardField* FindBoardField(const std::string& name) {
  for (const BoardField& field : BoardFields())
    if (name == field.name) return &field;
  return nullptr;
}

BoardRecord::BoardRecord() {
  // The clearing comes first because the two default texts below are copied without a terminator;
  // these zeros end them.
  std::memset(bytes_, 0, sizeof bytes_);
  bytes_[0] = 1;
  std::memcpy(bytes_ + 2, "None", 4);
  // HoldsBoard tests this byte, so a fresh record counts as holding no board until prop14 is set.
  bytes_[106] = 0xFF;
  bytes_[108] = 0xFF;
  bytes_[110] = 1;
  bytes_[115] = 1;
  std::memcpy(bytes_ + 116, "xxx.xxx.xxx.xxx", 15);
  bytes_[225] = 1;
  static const BoardField& prop57 = *FindBoardField("prop57");
  SetNumber(prop57, -1);
  bytes_[233] = 2;
  bytes_[234] = 13;
}

// The record's own bytes under another type, not a copy, so the pointer must not outlive the
// record.
BoardTemplate* BoardRecord::Raw() { return reinterpret_cast<BoardTemplate*>(bytes_); }
const BoardTemplate* BoardRecord::Raw() const {
  return reinterpret_cast<const BoardTemplate*>(bytes_);
}

std::string BoardRecord::Name() const { return "GPIB" + std::to_string(Number()); }

int64_t BoardRecord::Number(const BoardField& field) const {
  if (field.kind == FieldKind::Byte) return bytes_[field.offset];
  uint32_t value = 0;
  // Starts from the highest byte, the last of the four: 05 00 00 00 gives 5, and FF FF FF FF gives
  // -1 after the signed cast.
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes_[field.offset + static_cast<size_t>(i)];
  return static_cast<int32_t>(value);
}

// Cuts the value to the field's width, so 300 in a byte field becomes 44. A text field is left
// untouched.
void BoardRecord::SetNumber(const BoardField& field, int64_t value) {
  if (field.kind == FieldKind::Byte) {
    bytes_[field.offset] = static_cast<unsigned char>(value & 0xFF);
  } else if (field.kind == FieldKind::Int32) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
      bytes_[field.offset + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
}

std::string BoardRecord::Text(const BoardField& field) const {
  const char* start = reinterpret_cast<const char*>(bytes_ + field.offset);
  // The scan is bounded because bytes written through Raw may fill the whole field and leave no
  // terminator.
  size_t length = 0;
  while (length < kTextBytes && start[length] != '\0') ++length;
  return std::string(start, length);
}

void BoardRecord::SetText(const BoardField& field, const std::string& text) {
  std::memset(bytes_ + field.offset, 0, kTextBytes);
  std::memcpy(bytes_ + field.offset, text.data(), std::min(text.size(), kTextBytes - 1));
}

void BoardRecord::SetFromStore(const BoardField& field, int32_t value) {
  if (field.kind == FieldKind::Int32) {
    SetNumber(field, value);
  } else if (field.flag) {
    // A store value of 2 becomes 0 here but 1 for prop56Flag, whose table entry has flag false so
    // that it reaches its own branch.
    SetNumber(field, value == 1 ? 1 : 0);
  } else if (std::strcmp(field.name, "prop56Flag") == 0) {
    SetNumber(field, value != 0 ? 1 : 0);
  } else {
    SetNumber(field, static_cast<uint32_t>(value) & 0xFF);
  }
}

int32_t BoardRecord::StoreValue(const BoardField& field) const {
  // Byte fields come back unsigned: 0xFF gives 255, not -1.
  return static_cast<int32_t>(Number(field));
}

bool BoardRecord::SameField(const BoardRecord& other, const BoardField& field) const {
  if (field.kind == FieldKind::Text) return Text(field) == other.Text(field);
  return std::memcmp(bytes_ + field.offset, other.bytes_ + field.offset, Width(field.kind)) == 0;
}

}  // namespace orvale
