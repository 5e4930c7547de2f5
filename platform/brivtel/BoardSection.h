// The content of a board section: one "key = value" entry per field of the
// board record, named after the field, in the record's order, plus entries
// for the bytes no field names (byte109, byte110, ...), so that all 235
// bytes survive a write and a read.
//
// Values:
// - byte fields (flags included) as decimal 0 to 255, the two 32-bit fields
//   as signed decimal; on reading, "0x" hexadecimal is taken too.
// - texts (nameText, addressText) always in double quotes, the bytes up to
//   the terminator exactly as they are: the reader drops only the outer
//   quotes, so blanks, '=', ';', inner quotes and bytes from 0x80 up come
//   back unchanged. An unquoted value reads as the (trimmed) text too.
// - the bytes after a text's terminator, when any is not zero, as
//   "<field>Tail = " hexadecimal digits up to the last non-zero byte
//   (missing: all zero).
// - a text holding CR or LF, which cannot stand on one line, is written
//   instead as "<field>Hex = " the hexadecimal digits of the whole 100-byte
//   field up to its last non-zero byte; it takes precedence on reading.
#pragma once

#include "CountedHeap.h"
#include "SectionParser.h"

namespace brivtel {

// The section's header and entries for the record's kRecordBytes bytes,
// each line ended by CR LF.
Text FormatBoardSection(const char* name, const unsigned char* record);

// Stores into `record` every field whose entry `entries` holds in valid
// form (the first entry of a key counts, keys compared without regard to
// ASCII case); any other field keeps its bytes.
void ApplyBoardSection(const Entries& entries, unsigned char* record);

// Whether `name` can head a section that reads back as `name`: not empty,
// no white space at either end, no ']', CR or LF.
bool IsWritableSectionName(const char* name);

}  // namespace brivtel
