// The boards of a place as the host reads them itself, to show them and to
// compare a destination before and after an operation: the live system's
// GPIB items through the store library, a template file's "GPIB..."
// sections through the driver's library, a .kce's stream of the provider
// as a template file. Records that hold no board (prop14 0xFF) are left
// out, as the module leaves them out; boards come in board-number order.
//
// A live system is read only when the module could work with it, so that
// what is wrong is said here with its place instead of as a bare failure of
// the module: two boards of one number, a board number beyond 0 to 255, a
// board without one of the properties the module reads.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "BoardRecord.h"
#include "Place.h"

namespace orvale {

class Workspace;

// The most boards the provider holds in one place.
inline constexpr size_t kMaxBoards = 100;

// The boards of `place`. A place that is not there holds no boards, unless
// `mustExist`. Throws a Failure that names the place and what is wrong.
// With `bytes`, the file as the caller read it (nullopt: none) is read no
// more (a template file's sections are still read by the driver's library
// from the file).
std::vector<BoardRecord> ReadBoards(const Place& place, Workspace& workspace, bool mustExist,
                                    const std::optional<std::string>* bytes = nullptr);

// What the file of a place holds now, within the limit of its kind (a store
// or a .kce file); nullopt when there is none.
std::optional<std::string> PlaceBytes(const Place& place);

// The boards of a template file's bytes (read through a file in the
// workspace).
std::vector<BoardRecord> ReadTemplateBytes(const std::string& bytes, Workspace& workspace);

// The names of the sections of a template file's bytes, in file order.
std::vector<std::string> SectionNames(const std::string& bytes);

// How many boards the template file's bytes hold as far as the provider's
// limit asks: a file of no more GPIB sections than kMaxBoards holds no more
// boards, and that count is answered without reading them; of a larger one
// the boards are read (through a file in the workspace) and counted.
size_t TemplateBoardCount(const std::string& bytes, Workspace& workspace);

// Refuses (a Failure) a place that holds more boards than the provider
// takes, naming it as `role` ("the source", "the destination").
void CheckBoardCount(const Place& place, size_t count, const std::string& role);

// "no such store file" with the ways to make one and to name another.
[[noreturn]] void FailNoStore(const std::string& storePath);

}  // namespace orvale
