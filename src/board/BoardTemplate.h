// The board record: the settings of one GPIB interface ("board") in the
// fixed 235-byte layout that the GPIB driver's configuration library reads
// and writes. Packed, little-endian, no gaps; the 32-bit fields stand at
// unaligned offsets. The same layout in both builds (it holds no pointers).
//
// Copies always move all 235 bytes: the bytes after the terminator of each
// text, and the bytes no field names, travel with the record.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct BoardTemplate {
  uint8_t prop47Flag;     // 0
  uint8_t boardNumber;    // 1: the n of "GPIB%d" and "gpib%d"
  char nameText[100];     // 2: narrow, NUL-terminated
  int32_t prop49;         // 102
  uint8_t prop14;         // 106: 0xFF marks a record that holds no board
  uint8_t prop4AFlag;     // 107
  uint8_t prop4B;         // 108
  uint8_t byte109;        // 109: not in the store
  uint8_t byte110;        // 110: not in the store
  uint8_t prop4C;         // 111
  uint8_t prop4DFlag;     // 112
  uint8_t prop4EFlag;     // 113
  uint8_t prop4FFlag;     // 114
  uint8_t prop50Flag;     // 115
  char addressText[100];  // 116: narrow, NUL-terminated
  uint8_t prop52;         // 216
  uint8_t byte217;        // 217: not in the store
  uint8_t byte218;        // 218: not in the store
  uint8_t prop53;         // 219
  uint8_t byte220;        // 220: not in the store
  uint8_t byte221;        // 221: not in the store
  uint8_t prop55;         // 222
  uint8_t byte223;        // 223: not in the store
  uint8_t prop54;         // 224
  uint8_t prop56Flag;     // 225
  uint8_t byte226;        // 226: not in the store
  int32_t prop57;         // 227
  uint8_t byte231;        // 231: not in the store
  uint8_t prop58Flag;     // 232
  uint8_t prop59;         // 233
  uint8_t prop5A;         // 234
};
#pragma pack(pop)

static_assert(sizeof(BoardTemplate) == 235, "the board record is 235 bytes");
static_assert(offsetof(BoardTemplate, prop47Flag) == 0);
static_assert(offsetof(BoardTemplate, boardNumber) == 1);
static_assert(offsetof(BoardTemplate, nameText) == 2);
static_assert(offsetof(BoardTemplate, prop49) == 102);
static_assert(offsetof(BoardTemplate, prop14) == 106);
static_assert(offsetof(BoardTemplate, prop4AFlag) == 107);
static_assert(offsetof(BoardTemplate, prop4B) == 108);
static_assert(offsetof(BoardTemplate, byte109) == 109);
static_assert(offsetof(BoardTemplate, byte110) == 110);
static_assert(offsetof(BoardTemplate, prop4C) == 111);
static_assert(offsetof(BoardTemplate, prop4DFlag) == 112);
static_assert(offsetof(BoardTemplate, prop4EFlag) == 113);
static_assert(offsetof(BoardTemplate, prop4FFlag) == 114);
static_assert(offsetof(BoardTemplate, prop50Flag) == 115);
static_assert(offsetof(BoardTemplate, addressText) == 116);
static_assert(offsetof(BoardTemplate, prop52) == 216);
static_assert(offsetof(BoardTemplate, byte217) == 217);
static_assert(offsetof(BoardTemplate, byte218) == 218);
static_assert(offsetof(BoardTemplate, prop53) == 219);
static_assert(offsetof(BoardTemplate, byte220) == 220);
static_assert(offsetof(BoardTemplate, byte221) == 221);
static_assert(offsetof(BoardTemplate, prop55) == 222);
static_assert(offsetof(BoardTemplate, byte223) == 223);
static_assert(offsetof(BoardTemplate, prop54) == 224);
static_assert(offsetof(BoardTemplate, prop56Flag) == 225);
static_assert(offsetof(BoardTemplate, byte226) == 226);
static_assert(offsetof(BoardTemplate, prop57) == 227);
static_assert(offsetof(BoardTemplate, byte231) == 231);
static_assert(offsetof(BoardTemplate, prop58Flag) == 232);
static_assert(offsetof(BoardTemplate, prop59) == 233);
static_assert(offsetof(BoardTemplate, prop5A) == 234);

// The value of `prop14` (and of `prop4B`) that means "unset"; a record whose
// `prop14` holds it holds no board.
inline constexpr uint8_t kNoBoard = 0xFF;
// The unset value of `prop57`.
inline constexpr int32_t kUnsetProp57 = -1;

// Writes the defaults of a fresh record into `record`: only the listed
// bytes, so the bytes after the default texts' terminators keep what they
// held. Answers `record`.
BoardTemplate* InitBoardTemplate(BoardTemplate* record);
