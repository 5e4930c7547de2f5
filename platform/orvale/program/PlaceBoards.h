// The boards of a place as the host reads them itself, to show them and to
// compare a destination before and after an operation: the live system's
// GPIB items through the store library, a template file's "GPIB..."
// sections through the driver's library, a .kce's stream of the provider
// as a template file. Records that hold no board (prop14 0xFF) are left
// out, as the module leaves them out; boards come in board-number order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "BoardRecord.h"
#include "Place.h"

namespace orvale {

// Reads the boards of `place` into `boards`. A place that does not exist
// holds no boards, unless `mustExist` (then kFileNotFound). On failure
// `error` names the place and what is wrong.
HRESULT ReadBoards(const Place& place, bool mustExist, std::vector<BoardRecord>* boards,
                   std::string* error);

// The boards of a template file's bytes (read through a scratch file).
HRESULT ReadTemplateBytes(const std::string& bytes, std::vector<BoardRecord>* boards,
                          std::string* error);

// The names of the sections of a template file's bytes, in file order.
std::vector<std::string> SectionNames(const std::string& bytes);

}  // namespace orvale
