// What an import (or a restore of a live system) tells: the pairs, each
// field that changed or would change, and its JSON document, also of a
// failure.
#pragma once

#include <windows.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "BoardChanges.h"
#include "CopyOperation.h"
#include "Place.h"

namespace orvale {

// What an import knows as it goes.
struct ImportReport {
  Place source;
  Place destination;
  bool dryRun = false;
  std::vector<BoardPair> pairs;
  // Source boards that paired with nothing and that the person did not
  // leave out.
  std::vector<std::string> unpaired;
  std::vector<BoardChange> changes;
  std::optional<BackupEntry> backup;
  // The module's message, or on failure orvale's account.
  std::optional<std::string> message;
};

// "GPIB0 (Bench A) -> GPIB3 (Rack 3)", or "... -> (left out)".
std::string PairText(const BoardPair& pair);
// Each board and field that changes, indented.
void PrintChanges(std::ostream& out, const std::vector<BoardChange>& changes);
// The end of a dry run: what would change, or that nothing would.
void PrintDryRun(std::ostream& out, const std::vector<BoardChange>& changes);
size_t FieldCount(const std::vector<BoardChange>& changes);
// The JSON document of the import, ending with a line break.
// `format` names the command ("orvale-import", "orvale-restore").
void WriteImportDocument(std::ostream& out, const ImportReport& report, HRESULT status,
                         const std::string& format = "orvale-import");

}  // namespace orvale
