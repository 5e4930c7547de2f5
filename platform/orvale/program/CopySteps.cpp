#include "CopySteps.h"

#include "PlaceBoards.h"
#include "host/Identifiers.h"
#include "StatusText.h"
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
    const std::optional<Bytes> stream = kce->Provider()->Stored(kProviderDataId);
    if (stream) {
      const std::string bytes(stream->begin(), stream->end());
      if (withBoards) source.boards = ReadTemplateBytes(bytes, workspace);
      count = withBoards ? source.boards.size() : TemplateBoardCount(bytes, workspace);
    }
  } else {
    source.boards = ReadBoards(place, workspace, true);
    count = source.boards.size();
  }
  CheckBoardCount(place, count, "the source");
  return source;
}

OperationReport RunInto(ModuleSession& session, IUnknown* source, const Place& destination,
                        BoardChooser& chooser, const CopyOperation::Progress& progress,
                        bool freshStream) {
  const std::unique_ptr<PlaceObject> object = PlaceObject::Make(destination, false);
  if (freshStream && object->Kce()) object->Kce()->Provider()->Remove(session.DataId());
  CopyOperation operation(session.Expert(), chooser, progress);
  OperationReport report = operation.Run(source, object->Object());
  if (KceFile* kce = object->Kce()) {
    if (!kce->Provider()->Stored(session.DataId()) && !report.applied.empty())
      hostkit::Fail(E_FAIL, destination.path + ": the module wrote no stream");
    std::string error;
    const HRESULT status = kce->Save(&error, false);
    if (FAILED(status)) hostkit::Fail(status, error);
  }
  return report;
}

void CheckWritable(const Place& destination, bool holdingLock) {
  hostkit::CheckWritable(destination.path);
  if (destination.kind != PlaceKind::System || holdingLock) return;
  ovs::Store store;
  HRESULT status = ovs::Store::OpenFile(destination.path, &store);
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
                                      std::vector<std::string>* pruned) {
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
      const std::unique_ptr<PlaceObject> system = PlaceObject::Make(destination, true);
      const Place exported{PlaceKind::Kce, workspace.NewFile("system.kce")};
      PreselectionChooser preselection;
      RunInto(session, system->Object(), exported, preselection, nullptr, true);
      const std::optional<std::string> written = PlaceBytes(exported);
      if (!written) hostkit::Fail(E_FAIL, exported.path + ": the export wrote no file");
      bytes = *written;
    } catch (const hostkit::Failure& failure) {
      throw because(failure, "the export of its boards failed: ");
    }
  } else {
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
