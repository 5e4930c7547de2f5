// The name of a board's item: "GPIB%d" of its board number, as the target
// names its items and the copier names the items it lists.
#pragma once

#include <windows.h>

// "GPIB<number>" as a new BSTR for its holder; null when it cannot be
// allocated.
BSTR NewBoardItemName(int number);
