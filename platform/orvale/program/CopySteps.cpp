/*
 * Checks a source, runs a copy operation into a place and backs up a destination, with each
 * failure thrown rather than returned. Export and backup are built on the same step as any other
 * copy: ExportSystem calls RunInto with a new .kce as destination, and KeepBackup uses
 * ExportSystem for a live system. A .kce is written in two stages, first the module's stream into
 * the place object, then the object into its file. KeepBackup has to come before the destination
 * is written, since it keeps what is there at the time of the call.
 */
#include "CopySteps.h"

#include "PlaceBoards.h"
#include "host/Identifiers.h"
#include "StatusText.h"
#include "SystemExport.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace orvale {

Source OpenSource(const Place& place, Workspace& workspace, bool withBoards) {
  Source source;
  source.place = place;
  if (place.kind == PlaceKind::System && !hostkit::PathExists(place.path)) FailNoStore(place.path);
  source.object = PlaceObject::Make(place, true);
  size_t count = 0;
  if (KceFile* kce = source.object->Kce()) {
    // A .kce without the provider's stream is not refused here: the count stays 0 and
    // CheckBoardCount decides.
    const std::optional<Bytes> stream = kce->Provider()->Stored(kProviderDataId);
    if (stream) {
      const std::string bytes(stream->begin(), stream->end());
      if (withBoards) source.boards = ReadTemplateBytes(bytes, workspace);
      count = withBoards ? source.boards.size() : TemplateBoardCount(bytes, workspace);
    }
  } else {
    // The count comes from the boards themselves here, so they are read and stay in the result
    // even when `withBoards` is false.
    source.boards = ReadBoards(place, workspace, true);
    count = source.boards.size();
  }
  CheckBoardCount(place, count, "the source");
  return source;
}

OperationReport RunInto(ModuleSession& session, IUnknown* source, const Place& destination,
                        BoardChooser& chooser, const CopyOperation::Progress& progress,
                        bool freshStream) {
  return RunInto(session.Expert(), session.DataId(), source, destination, chooser, progress,
                 freshStream);
}

OperationReport RunInto(IpcExpert3* expert, const GUID& dataId, IUnknown* source,
                        const Place& destination, BoardChooser& chooser,
                        const CopyOperation::Progress& progress, bool freshStream) {
  const std::unique_ptr<PlaceObject> object = PlaceObject::Make(destination, false);
  // Dropping the old stream first also gives the check after the run its meaning: a stream found
  // then was written by this operation and is not left over from before.
  if (freshStream && object->Kce()) object->Kce()->Provider()->Remove(dataId);
  CopyOperation operation(expert, chooser, progress);
  OperationReport report = operation.Run(source, object->Object());
  // Other kinds of place are finished by the operation's own Save. A .kce still has to be written
  // to its file, which a failure thrown by Run prevents.
  if (KceFile* kce = object->Kce()) {
    // A run that applied no boards may leave no stream, and the file is saved all the same.
    if (!kce->Provider()->Stored(dataId) && !report.applied.empty())
      hostkit::Fail(E_FAIL, destination.path + ": the module wrote no stream");
    std::string error;
    const HRESULT status = kce->Save(&error, false);
    if (FAILED(status)) hostkit::Fail(status, error);
  }
  return report;
}

std::string ExportSystem(IpcExpert3* expert, const GUID& dataId, const Place& system,
                         const std::string& exportPath) {
  const std::unique_ptr<PlaceObject> object = PlaceObject::Make(system, true);
  const Place exported{PlaceKind::Kce, exportPath};
  PreselectionChooser preselection;
  // No user is asked and no progress is told: the empty callback is tested by the operation before
  // each call.
  RunInto(expert, dataId, object->Object(), exported, preselection, nullptr, true);
  std::optional<std::string> written = PlaceBytes(exported);
  if (!written) hostkit::Fail(E_FAIL, exported.path + ": the export wrote no file");
  return std::move(*written);
}

void CheckWritable(const Place& destination, bool holdingLock) {
  hostkit::CheckWritable(destination.path);
  if (destination.kind != PlaceKind::System || holdingLock) return;
  ovs::Store store;
  HRESULT status = ovs::Store::OpenFile(destination.path, &store);
  // Locking is tried only on a store that opened, so `status` keeps the first failure.
  if (SUCCEEDED(status)) status = store.LockForChanges();
  if (FAILED(status)) {
    const std::string message = ovs::LastErrorMessage();
    hostkit::Fail(status, message.empty()
                              ? destination.path + ": the store cannot be locked for changes"
                              : message);
  }
  store.Discard();
}

std::optional<BackupEntry> KeepBackup(ModuleSession& session, const Place& destination,
                                      const std::optional<std::string>& fileBytes,
                                      const BackupFolder& folder, const BackupOptions& options,
                                      const BackupOrigin& origin, Workspace& workspace,
                                      std::vector<std::string>* pruned, SystemExport* early) {
  // Rewords a failure for the user but keeps its status and the module's message, so callers can
  // still tell what went wrong.
  const auto because = [&](const hostkit::Failure& failure, const std::string& what) {
    return hostkit::Failure(failure.Status(),
                            "cannot back up " + destination.Describe() + ": " + what +
                                failure.Text() +
                                "; nothing was changed (--backup-dir DIR keeps backups elsewhere, "
                                "--no-backup goes on without one)",
                            failure.Message());
  };
  std::string bytes;
  if (destination.kind == PlaceKind::System) {
    // The live system's boards as an export through the module writes them.
    try {
      // An early export can fail as well, and taking its bytes inside the try gives that failure
      // the same wording.
      bytes = early ? early->Bytes()
                    : ExportSystem(session.Expert(), session.DataId(), destination,
                                   workspace.NewFile("system.kce"));
    } catch (const hostkit::Failure& failure) {
      throw because(failure, "the export of its boards failed: ");
    }
  } else {
    // Returning here also skips the pruning, so older backups of a file that is now gone stay.
    if (!fileBytes) return std::nullopt;  // a new file: nothing to keep
    bytes = *fileBytes;
  }
  BackupEntry entry;
  try {
    entry = folder.Write(destination, bytes, origin);
  } catch (const hostkit::Failure& failure) {
    throw because(failure, "");
  }
  *pruned = folder.Prune(destination, static_cast<size_t>(options.keep), options.spare);
  return entry;
}

}  // namespace orvale
