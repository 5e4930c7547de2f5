// The steps that import, export and restore share: the source checked and
// handed to the module, one copy operation into a place, the bytes of a
// place's file, and the backup of a destination before it is written. Each
// throws hostkit's Failure when it cannot go on.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "BoardChooser.h"
#include "BoardRecord.h"
#include "Commands.h"
#include "CopyOperation.h"
#include "ModuleSession.h"
#include "Place.h"
#include "PlaceObject.h"

namespace orvale {

class SystemExport;
class Workspace;

// A source as the module gets it, read once first so that one that is
// missing, no file, corrupt, oversized or holding more boards than the
// provider takes is refused with its name and what is wrong.
struct Source {
  Place place;
  std::unique_ptr<PlaceObject> object;
  // Its boards, when they were asked for.
  std::vector<BoardRecord> boards;
};
// A .kce source is read once: its object's streams give its boards. The
// boards are read only `withBoards`; a source of more boards than the
// provider takes is refused either way.
Source OpenSource(const Place& place, Workspace& workspace, bool withBoards);

// Runs one operation into `destination`, a scratch copy in the workspace
// (what is put in place is written from it); a .kce destination is saved,
// not flushed to the disk, when the module has written its stream. With `freshStream`, the
// provider's stream of a .kce is dropped first (other providers' streams stay).
OperationReport RunInto(ModuleSession& session, IUnknown* source, const Place& destination,
                        BoardChooser& chooser, const CopyOperation::Progress& progress,
                        bool freshStream = false);
// The same through `expert`, one of the session's, whose provider
// registered its streams under `dataId`.
OperationReport RunInto(IpcExpert3* expert, const GUID& dataId, IUnknown* source,
                        const Place& destination, BoardChooser& chooser,
                        const CopyOperation::Progress& progress, bool freshStream = false);

// The live system `system`'s boards as an export through `expert` writes
// them: a .kce made at `exportPath` (in the workspace) and its bytes.
std::string ExportSystem(IpcExpert3* expert, const GUID& dataId, const Place& system,
                         const std::string& exportPath);

// Whether `destination` could be written now: its file replaced (a live
// system's store file too), and a live system's store locked for changes
// (the lock is given back at once; nothing to try when `holdingLock`, the
// writers' lock of this process).
void CheckWritable(const Place& destination, bool holdingLock = false);

// Keeps what `destination` holds before it is written, in `folder`, noting
// the command and source of `origin`: the
// live system's boards exported through the module into a .kce, a file's
// bytes (`fileBytes`, as they were read) as they are. A file that is not
// there yet has nothing to keep (nullopt). Then the destination's backups
// beyond the newest `options.keep` are removed (into `pruned`), all but
// `options.spare`. A live system's export that was started before (`early`,
// of the same store, which nobody could change since) is taken from there.
std::optional<BackupEntry> KeepBackup(ModuleSession& session, const Place& destination,
                                      const std::optional<std::string>& fileBytes,
                                      const BackupFolder& folder, const BackupOptions& options,
                                      const BackupOrigin& origin, Workspace& workspace,
                                      std::vector<std::string>* pruned,
                                      SystemExport* early = nullptr);

}  // namespace orvale
