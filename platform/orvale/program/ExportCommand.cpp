// export: the boards of a place (the live system by default) written into a
// .kce or a template file, anew: the module writes them into the workspace
// (a .kce as a copy of the one there, whose other providers' streams stay),
// what the file held is kept as a backup, and the result is put in place at
// once, keeping the file's mode and group; until then the file is as it was.
#include <nlohmann/json.hpp>

#include <ostream>

#include "BackupFolder.h"
#include "BoardChooser.h"
#include "CommandBoundary.h"
#include "Commands.h"
#include "CopySteps.h"
#include "ModuleSession.h"
#include "PlaceBoards.h"
#include "StatusText.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kFormat[] = "orvale-export";

// What an export tells in its JSON document.
struct ExportReport {
  // Filled step by step while Export runs, so a failure document can tell how far the export came.
  Place source;
  Place destination;
  std::vector<std::string> boards;
  std::optional<BackupEntry> backup;
};

// Serves success and failure alike: Export calls it with S_OK, RunExport's failure handler with
// the failure's status and text.
void WriteExportDocument(std::ostream& out, const ExportReport& report, HRESULT status,
                         const std::optional<std::string>& message) {
  Json document = Json::object();
  document["format"] = kFormat;
  document["version"] = 1;
  document["source"] = report.source.Argument();
  document["destination"] = report.destination.Argument();
  document["boards"] = report.boards;
  // The path is turned into UTF-8 first because dump() throws on a string that is not valid UTF-8.
  document["backup"] = report.backup ? Json(Utf8FromAnsi(report.backup->path)) : Json(nullptr);
  document["status"] = {{"name", StatusName(status)}, {"value", StatusValue(status)}};
  document["message"] = message ? Json(*message) : Json(nullptr);
  out << document.dump(2) << "\n";
}

int Export(const CommonOptions& common, const ExportOptions& options, Console& console,
           ExportReport& report) {
  std::ostream& notes = console.Notes(options.json);
  // Checked before any place is opened, and also when no backup is going to be taken.
  if (options.keeping.keep < 1) throw UsageError("--keep takes a whole number of 1 or more");
  const std::string store = StorePath(options.store);
  report.source = PlaceFrom(options.from, store);
  report.destination = PlaceFrom(options.to, store);
  if (report.destination.kind == PlaceKind::System)
    throw UsageError("export writes a file; to change the live system, use import");
  report.destination = ForWriting(report.destination);
  // A reference into the report, so the narration, the write and the JSON document speak of the
  // same destination, as ForWriting returned it.
  const Place& destination = report.destination;

  Workspace workspace;
  Source source = OpenSource(report.source, workspace, false);
  ModuleSession session(common.module, common.lang, workspace);

  notes << "Export from " << report.source.Describe() << " to " << destination.Describe() << "\n";
  // Same kind and file name as the destination, but in the workspace: the module works on this one
  // and the real file is not touched yet.
  Place fresh = destination;
  fresh.path = workspace.NewFile(hostkit::FileNameOf(destination.path));
  const std::optional<std::string> existing = PlaceBytes(destination);
  // Only a .kce starts from the old bytes. A template starts without them, so boards that the old
  // file held and the source lacks do not linger in the result.
  if (destination.kind == PlaceKind::Kce && existing)
    Workspace::WriteScratch(fresh.path, *existing);
  PreselectionChooser preselection;
  const OperationReport written =
      RunInto(session, source.object->Object(), fresh, preselection, nullptr, true);
  // When the module left no file the result is empty text, and a destination that does not exist
  // yet is then created empty.
  const std::optional<std::string> bytes = PlaceBytes(fresh);
  const std::string result = bytes ? *bytes : std::string();

  // Compares whole files byte for byte. On a match there is no backup and no write, so repeating
  // an export neither touches the file nor pushes older backups out.
  if (existing && *existing == result) {
    notes << "Nothing to change: " << destination.path << " already holds these boards.\n";
  } else {
    // Comes before the backup, so a destination that refuses writing is found out before a backup
    // is made or old ones are removed.
    hostkit::CheckWritable(destination.path);
    // A new file has nothing to keep, so the report's backup stays unset and shows as null in the
    // document.
    if (existing && options.keeping.take) {
      const BackupFolder folder = BackupFolder::For(destination, options.keeping.folder, store);
      std::vector<std::string> pruned;
      report.backup =
          KeepBackup(session, destination, existing, folder, options.keeping,
                     BackupOrigin{"export", report.source.Argument()}, workspace, &pruned);
      notes << "Backup of " << destination.Describe() << ": " << report.backup->path << "\n";
      for (const std::string& path : pruned) notes << "removed the old backup " << path << "\n";
    }
    hostkit::WriteFileAtomically(destination.path, result);
  }
  for (const BoardPair& pair : written.applied) {
    notes << "exported " << pair.sourceLabel << "\n";
    report.boards.push_back(pair.source);
  }
  notes << written.applied.size() << " board(s) exported to " << destination.path << "\n";
  // The last step that can fail comes before this, so a run that fails earlier leaves the one
  // document to the failure handler.
  if (options.json) WriteExportDocument(console.out, report, S_OK, written.message);
  return kExitSuccess;
}

}  // namespace

int RunExport(const CommonOptions& common, const ExportOptions& options, Console& console) {
  // Lives outside Export because the failure handler reads it after Export has been left by an
  // exception.
  ExportReport report;
  CommandRun run{"export", kFormat, options.json, nullptr};
  run.documentFailure = [&](const hostkit::Failure& failure) {
    WriteExportDocument(console.out, report, failure.Status(),
                        failure.Message() ? *failure.Message() : failure.Text());
  };
  return RunCommand(run, console, [&]() { return Export(common, options, console, report); });
}

}  // namespace orvale
