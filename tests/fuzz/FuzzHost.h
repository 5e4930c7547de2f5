// What the copier fuzz targets share: a private temporary folder (in
// memory where possible) as the system's, short template files that the
// driver stand-in reads as the boards asked for, the copier made
// and initialised as the expert makes it, the whole operation after the
// source as a host runs it, and the check that an input gave back every
// block of every counted allocator and left no temporary file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "board/BoardTemplate.h"
#include "copier/cGpibCopier.h"
#include "core/ComObject.h"
#include "host/CopierInterfaces.h"

namespace fuzzhost {

void Check(bool condition);

// The folder (with its separator) that is the system's temporary folder
// for the whole run; made at the first call.
const std::string& Folder();
// Whether the temporary folder holds a file of the module's prefix.
bool TemporaryFileLeft();

BoardTemplate Board(uint8_t number, unsigned seed);
// Writes the boards as sections "gpib<n>" of a new file at `path`, each
// with only the fields Board sets and the rest left to a fresh record's
// defaults: a sixth of the lines the driver writes, for the copier and the
// driver to read on every input. Checks that each board reads back through
// the driver as the very record it stands for.
void WriteShortBoards(const std::string& path, const std::vector<BoardTemplate>& boards);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// A copier with one reference, initialised for `source`; null when Init
// failed.
CKSComObject<cGpibCopier>* NewCopier(IUnknown* source);

// Live blocks of every counted allocator, to compare before and after.
struct Counts {
  long module, task, templateHeap, driver, hostObjects;
  bool operator==(const Counts& other) const;
};
Counts Live();

// SetDestination, the listing, descriptions and conflicts of every item,
// ApplyChoices with the preselected pairing and Save.
HRESULT CopyInto(IpcCopier3* copier, IUnknown* destination);

}  // namespace fuzzhost
