/*
 * Gives a board record its starting values before the store or a template file fills it.
 */
#include "BoardTemplate.h"

#include <cstring>

BoardTemplate* InitBoardTemplate(BoardTemplate* record) {
  record->prop47Flag = 1;
  record->boardNumber = 0;
  std::memcpy(record->nameText, "None", sizeof "None");
  record->prop49 = 0;
  // Loaders skip a record that still holds this after reading.
  record->prop14 = kNoBoard;
  record->prop4AFlag = 0;
  record->prop4B = 0xFF;
  record->byte109 = 0;
  // No property carries this byte, so ReadBoardFromItem leaves the 1 standing.
  record->byte110 = 1;
  record->prop4C = 0;
  record->prop4DFlag = 0;
  record->prop4EFlag = 0;
  record->prop4FFlag = 0;
  record->prop50Flag = 1;
  std::memcpy(record->addressText, "xxx.xxx.xxx.xxx", sizeof "xxx.xxx.xxx.xxx");
  record->prop52 = 0;
  record->byte217 = 0;
  record->byte218 = 0;
  record->prop53 = 0;
  record->byte220 = 0;
  record->byte221 = 0;
  record->prop55 = 0;
  record->byte223 = 0;
  record->prop54 = 0;
  // ReadBoardFromItem keeps 1 for any nonzero value here; the other flags need exactly 1.
  record->prop56Flag = 1;
  record->byte226 = 0;
  record->prop57 = kUnsetProp57;
  record->byte231 = 0;
  record->prop58Flag = 0;
  record->prop59 = 2;
  record->prop5A = 13;
  return record;
}
