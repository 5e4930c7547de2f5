/*
 * Compares fields of two board records to decide whether the boards belong together. MatchPass
 * applies one rule to the boards still unpaired, so a pair made by an earlier rule stands.
 */
#include "BoardMatching.h"

bool MatchField227(const BoardTemplate& source, const BoardTemplate& destination) {
  const int32_t value = source.prop57;
  // Since both values are equal here, testing one against the unset value covers both.
  return value == destination.prop57 && value != kUnsetProp57;
}

bool MatchField106AndNumber(const BoardTemplate& source, const BoardTemplate& destination) {
  return MatchField106(source, destination) && source.boardNumber == destination.boardNumber;
}

bool MatchField106(const BoardTemplate& source, const BoardTemplate& destination) {
  return source.prop14 == destination.prop14 && source.prop14 != kNoBoard;
}

bool MatchField108(const BoardTemplate& source, const BoardTemplate& destination) {
  return source.prop4B == destination.prop4B && source.prop4B != kNoBoard;
}

bool MatchNumber(const BoardTemplate& source, const BoardTemplate& destination) {
  return source.boardNumber == destination.boardNumber;
}
