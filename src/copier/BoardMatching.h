// The five rules that pair a source board with a destination board, from
// the most specific (the same identifying number) to the least (the same
// board number). Each reads only the two boards' records.
#pragma once

#include "board/BoardTemplate.h"

using MatchRule = bool (*)(const BoardTemplate& source, const BoardTemplate& destination);

// The 32-bit values at offset 227 are equal and set (not -1).
bool MatchField227(const BoardTemplate& source, const BoardTemplate& destination);
// The bytes at offset 106 are equal and set (not 0xFF), and so are the
// board numbers.
bool MatchField106AndNumber(const BoardTemplate& source, const BoardTemplate& destination);
// The bytes at offset 106 are equal and set.
bool MatchField106(const BoardTemplate& source, const BoardTemplate& destination);
// The bytes at offset 108 are equal and set.
bool MatchField108(const BoardTemplate& source, const BoardTemplate& destination);
// The board numbers are equal.
bool MatchNumber(const BoardTemplate& source, const BoardTemplate& destination);

// The cascade's order.
inline constexpr MatchRule kMatchCascade[] = {MatchField227, MatchField106AndNumber, MatchField106,
                                              MatchField108, MatchNumber};
