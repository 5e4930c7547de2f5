#include "CopySteps.h"

#include "Language.h"
#include "PlaceObject.h"
#include "ScratchFolder.h"
#include "StatusText.h"
#include "orvale/AtomicFile.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace orvale {

HRESULT OpenSession(const CommonOptions& common, ModuleSession* session, std::string* error) {
  uint32_t language = EnvironmentLanguage();
  if (!common.lang.empty()) {
    const std::optional<uint32_t> parsed = ParseLanguage(common.lang);
    if (!parsed) {
      *error = "--lang " + common.lang + ": not a language (a number such as 1041, or ja, ko, zh, en)";
      return E_INVALIDARG;
    }
    language = *parsed;
  }
  const std::string module = common.module.empty() ? ProgramFolder() + "ksGPIBpc.pce" : common.module;
  return session->Open(module, language, error);
}

HRESULT CopyPlaceFile(const Place& place, const std::string& to, std::string* error) {
  std::string bytes;
  HRESULT status = ReadWholeFile(place.path, &bytes, error);
  if (status == kFileNotFound) return S_OK;
  if (FAILED(status)) return status;
  return ReplaceFileAtomically(to, bytes, error);
}

HRESULT CheckWritable(const Place& destination, std::string* error) {
  HRESULT status = CheckReplaceable(destination.path, error);
  if (FAILED(status) || destination.kind != PlaceKind::System) return status;
  ovs::Store store;
  status = ovs::Store::OpenFile(destination.path, &store);
  if (SUCCEEDED(status)) status = store.LockForChanges();
  if (FAILED(status)) {
    *error = ovs::LastErrorMessage();
    if (error->empty()) *error = destination.path + ": the store cannot be locked for changes";
    return status;
  }
  store.Discard();
  return S_OK;
}

bool RunInto(ModuleSession& session, IUnknown* source, const Place& destination,
             BoardChooser& chooser, const CopyOperation::Progress& progress,
             OperationReport* report, Failure* failure, bool freshStream) {
  std::unique_ptr<PlaceObject> object;
  std::string error;
  HRESULT status = PlaceObject::Make(destination, false, &object, &error);
  if (FAILED(status)) {
    *failure = Failure{status, error, std::nullopt};
    return false;
  }
  if (freshStream && object->Kce()) object->Kce()->Provider()->Remove(session.DataId());
  CopyOperation operation(session.Expert(), chooser, progress);
  *report = operation.Run(source, object->Object());
  if (FAILED(report->status)) {
    std::string text = report->error.empty()
                           ? report->step + " failed: " + StatusInWords(report->status)
                           : report->error;
    *failure = Failure{report->status, text, report->message};
    return false;
  }
  if (KceFile* kce = object->Kce()) {
    if (!kce->Provider()->Stored(session.DataId()) && !report->applied.empty()) {
      *failure = Failure{E_FAIL, destination.path + ": the module wrote no stream", std::nullopt};
      return false;
    }
    status = kce->Save(&error);
    if (FAILED(status)) {
      *failure = Failure{status, error, std::nullopt};
      return false;
    }
  }
  return true;
}

bool TakeBackup(ModuleSession& session, const Place& destination, const BackupFolder& folder,
                const BackupOptions& options, std::optional<BackupEntry>* taken,
                std::vector<std::string>* pruned, Failure* failure) {
  taken->reset();
  const auto fail = [&](HRESULT status, const std::string& why) {
    *failure = Failure{status,
                       "cannot back up " + destination.Describe() + ": " + why +
                           "; nothing was changed (--backup-dir DIR keeps backups elsewhere, "
                           "--no-backup imports without one)",
                       std::nullopt};
    return false;
  };
  std::string bytes;
  std::string error;
  HRESULT status = S_OK;
  if (destination.kind == PlaceKind::System) {
    // The live system's boards as an export through the module writes them.
    std::unique_ptr<PlaceObject> system;
    status = PlaceObject::Make(destination, true, &system, &error);
    if (FAILED(status)) return fail(status, error);
    ScratchFolder scratch;
    if (!scratch.Ready()) return fail(E_FAIL, scratch.Error());
    const Place exported{PlaceKind::Kce, scratch.File("system.kce")};
    PreselectionChooser preselection;
    OperationReport report;
    Failure exportFailure;
    if (!RunInto(session, system->Object(), exported, preselection, nullptr, &report,
                 &exportFailure, true))
      return fail(exportFailure.status, "the export of its boards failed: " + exportFailure.text);
    status = ReadWholeFile(exported.path, &bytes, &error);
    if (status == kFileNotFound) error = exported.path + ": the export wrote no file";
    if (FAILED(status)) return fail(status, error);
  } else {
    status = ReadWholeFile(destination.path, &bytes, &error);
    if (status == kFileNotFound) return true;  // a new file: nothing to keep
    if (FAILED(status)) return fail(status, error);
  }
  BackupEntry entry;
  status = folder.Write(destination, bytes, &entry, &error);
  if (FAILED(status)) return fail(status, error);
  *taken = entry;
  *pruned = folder.Prune(destination, static_cast<size_t>(options.keep), options.spare);
  return true;
}

}  // namespace orvale
