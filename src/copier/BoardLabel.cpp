/*
 * Formats a board record into display text and parses a board number back out of an item's name.
 * DescribeItem uses both: the number finds the record, and the record gives the label.
 */
#include "BoardLabel.h"

#include <cstdio>
#include <cstring>

#include "board/BoardText.h"
#include "collections/CKSIM.h"
#include "support/ModuleMemory.h"
#include "support/TaskMemory.h"
#include "support/osdep/AnsiToWide.h"

BSTR MakeBoardLabel(const BoardTemplate& board) {
  // The name text within its field: at most 99 characters.
  char name[kBoardTextField];
  CopyBoardText(name, board.nameText);

  // The fixed part takes 10 characters with a three-digit number and the name at most 99, so 109
  // and a terminator fit.
  char narrow[sizeof "GPIB255 ()" + sizeof name];
  const int written = std::snprintf(narrow, sizeof narrow, "GPIB%d (%s)", board.boardNumber, name);
  const size_t narrowLength = written > 0 ? static_cast<size_t>(written) : 0;
  WCHAR* first = nullptr;
  WCHAR* last = nullptr;
  ks::tvk::osdep::AnsiToWide(narrow, narrow + narrowLength, "", &first, &last);
  ks::tvk::ModuleBlock wide(first);
  BSTR label = ks::tvk::BstrAlloc(first);
  if (!label) throw ks::tvk::TaskBadAlloc();
  return label;
}

bool BoardNumberOfItem(const CKSIM& item, uint8_t* number) {
  const BSTR name = item.name;
  const UINT units = ks::tvk::BstrLen(name);
  // The first four characters are skipped without being compared.
  if (!name || units < 4) return false;
  // As a base-10 conversion does: leading white space, a sign, then digits
  // up to the first non-digit (none reads as 0).
  UINT at = 4;
  while (at < units && (name[at] == ' ' || (name[at] >= 0x09 && name[at] <= 0x0D))) ++at;
  bool negative = false;
  if (at < units && (name[at] == '+' || name[at] == '-')) negative = name[at++] == '-';
  long value = 0;
  for (; at < units && name[at] >= '0' && name[at] <= '9'; ++at) {
    value = value * 10 + (name[at] - '0');
    // Testing inside the loop keeps a long digit run from overflowing: "GPIB256" is refused at its
    // 6.
    if (value > 255) return false;
  }
  // "GPIB-0" still reads as board 0, while "GPIB-5" is refused.
  if (negative && value != 0) return false;
  *number = static_cast<uint8_t>(value);
  return true;
}
