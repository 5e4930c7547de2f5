/*
 * Formats a board number into a newly allocated wide name.
 */
#include "BoardItemName.h"

#include <cstdio>

#include "support/WideText.h"

BSTR NewBoardItemName(int number) {
  // Exactly fits "GPIB-2147483648" and its terminator.
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "GPIB%d", number);
  WCHAR wide[sizeof narrow];
  ks::tvk::WidenAscii(narrow, wide);
  return SysAllocString(wide);
}
