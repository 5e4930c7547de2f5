// A board as the host reads it from a place to show it or to compare it:
// the driver's 235-byte record (the layout brivtel.dll reads and writes),
// every byte reached through the table of its fields, with the defaults of
// a fresh record and the store property of each field that the live
// system keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct BoardTemplate;

namespace orvale {

enum class FieldKind { Byte, Int32, Text };

// A field's value: a number, or a text (UTF-8).
struct FieldValue {
  bool isText = false;
  int64_t number = 0;
  std::string text;

  bool operator==(const FieldValue& other) const {
    return isText == other.isText && number == other.number && text == other.text;
  }
  bool operator!=(const FieldValue& other) const { return !(*this == other); }
};

struct BoardField {
  const char* name;  // as the driver's template files name it
  size_t offset;
  FieldKind kind;
  uint32_t property;  // the store's property identifier; 0 when not stored
  bool flag;          // stored as 0 or 1 (1 only for the value 1)
};

// Every field of the record in offset order; together they cover all 235
// bytes ("byte<offset>" for the bytes without a name).
const std::vector<BoardField>& BoardFields();
// The field of that name (case-sensitive), or null.
const BoardField* FindBoardField(const std::string& name);

class BoardRecord {
 public:
  static constexpr size_t kBytes = 235;
  static constexpr size_t kTextBytes = 100;

  // A fresh record: the defaults, zeros after the texts' terminators.
  BoardRecord();

  // For the driver's library.
  BoardTemplate* Raw();
  const BoardTemplate* Raw() const;

  uint8_t Number() const { return bytes_[1]; }
  // "GPIB<n>".
  std::string Name() const;
  // Whether the record holds a board (prop14 is not 0xFF).
  bool HoldsBoard() const { return bytes_[106] != 0xFF; }

  // Numbers read as the field's width (bytes unsigned, 32-bit signed).
  int64_t Number(const BoardField& field) const;
  void SetNumber(const BoardField& field, int64_t value);
  // Texts in the system's ANSI code page, up to the terminator.
  std::string Text(const BoardField& field) const;
  // Cut to 99 bytes; the rest of the field is cleared.
  void SetText(const BoardField& field, const std::string& text);
  // Sets a stored field from its store value as the live system keeps it:
  // flags 1 only for 1 (prop56Flag: for anything but 0), bytes their low
  // byte, 32-bit fields as they are.
  void SetFromStore(const BoardField& field, int32_t value);
  // The value the store keeps for a stored number field.
  int32_t StoreValue(const BoardField& field) const;

  // Whether `field` holds the same value in both (texts up to their
  // terminators).
  bool SameField(const BoardRecord& other, const BoardField& field) const;

  // A live system's board also keeps the store's own values, by property
  // (texts in UTF-8): they show what the record cannot hold (a text of more
  // than 99 bytes, a number beyond a byte), so that a comparison sees every
  // change a write makes. In property order; empty for the boards of
  // files.
  std::vector<std::pair<uint32_t, FieldValue>> stored;

 private:
  unsigned char bytes_[kBytes];
};

}  // namespace orvale
