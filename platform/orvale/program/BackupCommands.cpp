// backups and restore: the backups an import kept, listed newest first, and
// one of them brought back. A backup of a template file or a .kce replaces
// the file at once; a backup of the live system is imported back through
// the module with every board it holds sent to the live board of the same
// number (an import into the live system keeps each board's number and
// identity, so that is the board it replaced). A restore keeps a backup of
// what it replaces too, as an import does.
#include <nlohmann/json.hpp>

#include <ostream>

#include "BackupFolder.h"
#include "BoardChanges.h"
#include "CommandBoundary.h"
#include "ImportReport.h"
#include "Commands.h"
#include "PlaceBoards.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

bool EndsWithKce(const std::string& path) {
  return PlaceFrom(path, "").kind == PlaceKind::Kce;
}

// "2025-01-02T13:04:05.123456Z" as "2025-01-02 13:04:05 UTC".
std::string ShownTime(const std::string& time) {
  if (time.size() < 19) return time;
  return time.substr(0, 10) + " " + time.substr(11, 8) + " UTC";
}

// After a live system's restore: what still differs from the backup (the
// identity fields a board keeps, when they were changed by hand since), and
// the boards the backup does not hold, which stay as they are.
void ReportRestoredSystem(const BackupEntry& entry, const Place& destination, std::ostream& out) {
  std::vector<BoardRecord> kept;
  std::vector<BoardRecord> now;
  try {
    Workspace workspace;
    kept = ReadBoards(Place{PlaceKind::Kce, entry.path}, workspace, true);
    now = ReadBoards(destination, workspace, true);
  } catch (const hostkit::Failure& failure) {
    out << "orvale: restore: cannot read the boards back to compare: " << failure.Text() << "\n";
    return;
  }
  std::vector<BoardRecord> common;
  for (const BoardRecord& board : now) {
    bool inBackup = false;
    for (const BoardRecord& backup : kept) inBackup = inBackup || backup.Number() == board.Number();
    if (inBackup) {
      common.push_back(board);
      // The backup is a file: compare by the record alone.
      common.back().stored.clear();
    } else {
      out << board.Name() << " is not in the backup and stays as it is.\n";
    }
  }
  const std::vector<BoardChange> differences = CompareBoards(kept, common);
  if (differences.empty()) {
    out << "The live system holds the backup's boards again, field for field.\n";
    return;
  }
  out << "Still different from the backup (fields a board keeps when it takes settings):\n";
  for (const BoardChange& change : differences)
    for (const FieldChange& field : change.fields)
      out << "  " << change.board << " " << field.field << ": " << ShowValue(field.before)
          << " in the backup, " << ShowValue(field.after) << " now\n";
}

// Where a backup goes back to: what the person names (--into, or --store
// for a backup of a live system), else the destination it was kept of.
Place RestoreDestination(const BackupEntry& entry, const RestoreOptions& options) {
  const Place kept = entry.Destination();
  Place destination = kept;
  if (!options.into.empty())
    destination = PlaceFrom(options.into, StorePath(options.store.empty() ? kept.path : options.store));
  else if (kept.kind == PlaceKind::System && !options.store.empty())
    destination = Place{PlaceKind::System, options.store};
  if (kept.kind != destination.kind)
    hostkit::Fail(E_INVALIDARG,
                  entry.path + " is a backup of " +
                      (kept.kind == PlaceKind::System ? std::string("a live system")
                       : kept.kind == PlaceKind::Kce  ? std::string("a .kce file")
                                                      : std::string("a template file")) +
                      "; it cannot be restored into " + destination.Describe());
  return ForWriting(destination);
}

}  // namespace

int RunBackups(const BackupsOptions& options, Console& console) {
  return RunCommand("backups", console, [&]() {
    const std::string store = StorePath(options.store);
    const BackupFolder folder(options.backupDir, store);
    std::optional<Place> only;
    if (!options.into.empty()) only = PlaceFrom(options.into, store);
    const std::vector<BackupEntry> entries = only ? folder.List(*only) : folder.List();

    if (options.json) {
      Json list = Json::array();
      for (const BackupEntry& entry : entries) {
        Json item = Json::object();
        item["path"] = Utf8FromAnsi(entry.path);
        item["kind"] = entry.Destination().KindName();
        item["destination"] = Utf8FromAnsi(entry.destination);
        item["time"] = entry.time;
        list.push_back(std::move(item));
      }
      Json document = Json::object();
      document["folder"] = Utf8FromAnsi(folder.Path());
      document["backups"] = std::move(list);
      console.out << document.dump(2) << "\n";
      return kExitSuccess;
    }
    const std::string of = only ? " of " + only->Describe() : std::string();
    if (entries.empty()) {
      console.out << "No backups" << of << " in " << folder.Path() << "\n";
      return kExitSuccess;
    }
    console.out << "Backups" << of << " in " << folder.Path() << ", newest first:\n";
    for (const BackupEntry& entry : entries) {
      console.out << "  " << ShownTime(entry.time) << "  " << entry.path << "\n";
      if (!only) console.out << "      of " << entry.Destination().Describe() << "\n";
    }
    return kExitSuccess;
  });
}

int RunRestore(const CommonOptions& common, const RestoreOptions& options, Console& console) {
  std::ostream& notes = options.json ? console.err : console.out;
  BackupEntry entry;
  ImportReport report;
  report.dryRun = options.dryRun;
  const auto document = [&](const hostkit::Failure& failure) {
    if (!options.json) return;
    report.message = failure.Text();
    report.changes.clear();
    WriteImportDocument(console.out, report, failure.Status(), "orvale-restore");
  };
  const auto located = RunCommand(
      "restore", console,
      [&]() {
        if (options.keeping.keep < 1) hostkit::Fail(E_INVALIDARG, "--keep takes a whole number of 1 or more");
        const BackupFolder folder(options.keeping.folder, StorePath(options.store));
        entry = folder.Find(options.backup);
        report.source = Place{entry.kind == PlaceKind::System ? PlaceKind::Kce : entry.kind, entry.path};
        report.destination = RestoreDestination(entry, options);
        if (report.destination.kind == PlaceKind::System && !EndsWithKce(entry.path))
          hostkit::Fail(E_INVALIDARG, entry.path + ": a backup of a live system is a .kce file");
        return kExitSuccess;
      },
      document);
  if (located != kExitSuccess) return located;
  const Place& destination = report.destination;
  notes << (options.dryRun ? "Dry run: restore of " : "Restore of ") << destination.Describe()
        << " from " << entry.path << " (kept " << ShownTime(entry.time) << ")\n";

  if (destination.kind == PlaceKind::System) {
    ImportOptions import;
    import.source = entry.path;
    import.into = "system";
    import.store = destination.path;
    import.yes = true;
    import.dryRun = options.dryRun;
    import.json = options.json;
    import.format = "orvale-restore";
    import.keeping = options.keeping;
    import.keeping.spare = entry.path;
    import.sameNumbers = true;
    const int status = RunImport(common, import, console);
    if (status == kExitSuccess && !options.dryRun) ReportRestoredSystem(entry, destination, notes);
    return status;
  }

  return RunCommand(
      "restore", console,
      [&]() {
        const std::string bytes = hostkit::ReadWholeFile(entry.path);
        const std::optional<std::string> current = hostkit::ReadWholeFileIfThere(destination.path);
        Workspace workspace;
        report.changes = CompareBoards(ReadBoards(destination, workspace, false),
                                       ReadBoards(report.source, workspace, true));
        const bool same = current && *current == bytes;
        if (options.dryRun || same) {
          if (same)
            notes << "Nothing to change: " << destination.path << " is as in the backup.\n";
          else
            PrintDryRun(notes, report.changes);
          if (!same && report.changes.empty()) report.changes = {BoardChange{"(the file's bytes)", "", "", {}}};
          if (options.json) WriteImportDocument(console.out, report, S_OK, "orvale-restore");
          return options.dryRun && !same ? kExitPending : kExitSuccess;
        }
        // A destination that cannot be written is found out before its backup.
        hostkit::CheckWritable(destination.path);
        if (current && options.keeping.take) {
          const BackupFolder folder(options.keeping.folder, StorePath(options.store));
          try {
            report.backup = folder.Write(destination, *current);
          } catch (const hostkit::Failure& failure) {
            hostkit::Fail(failure.Status(), "cannot back up " + destination.path + ": " + failure.Text() +
                                                "; nothing was changed (--backup-dir DIR keeps backups "
                                                "elsewhere, --no-backup restores without one)");
          }
          notes << "Backup of " << destination.path << ": " << report.backup->path << "\n";
          for (const std::string& path :
               folder.Prune(destination, static_cast<size_t>(options.keeping.keep), entry.path))
            notes << "removed the old backup " << path << "\n";
        }
        hostkit::WriteFileAtomically(destination.path, bytes);
        notes << "Restored " << destination.path << " (" << bytes.size() << " bytes).\n";
        if (options.json) WriteImportDocument(console.out, report, S_OK, "orvale-restore");
        return kExitSuccess;
      },
      document);
}

}  // namespace orvale
