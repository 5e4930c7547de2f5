// What the copier shows of a board and reads from an item: the label
// "GPIB%d (%s)" of a board record, and the board number in an item's name.
#pragma once

#include <windows.h>

#include <cstdint>

#include "board/BoardTemplate.h"

struct CKSIM;

// "GPIB<n> (<name text>)" of the record as a new BSTR (at most 109
// characters): the name text is read within its 100 bytes, so one without a
// terminator counts as its first 99 characters. Throws std::bad_alloc when
// the string cannot be made.
BSTR MakeBoardLabel(const BoardTemplate& board);

// The board number in an item's name "GPIB<n>": the decimal number after
// the first four characters, read as a base-10 conversion that stops at the
// first non-digit. False ("no board") for a null name, one shorter than four
// characters, or a number outside 0 to 255.
bool BoardNumberOfItem(const CKSIM& item, uint8_t* number);
