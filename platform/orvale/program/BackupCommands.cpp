// backups and restore: the backups an import kept, listed newest first, and
// one of them brought back. A backup of a template file or a .kce replaces
// the file at once; a backup of the live system is imported back through
// the module with every board it holds sent to the live board of the same
// number (an import into the live system keeps each board's number and
// identity, so that is the board it replaced). A restore keeps a backup of
// what it replaces too, as an import does.
#include <nlohmann/json.hpp>

#include <algorithm>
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

// Asks PlaceFrom instead of testing the suffix here, so a backup's name is classified by the same
// function as --into. The store argument is empty because only the kind is used.
bool EndsWithKce(const std::string& path) { return PlaceFrom(path, "").kind == PlaceKind::Kce; }

// "2025-01-02T13:04:05.123456Z" as "2025-01-02 13:04:05 UTC".
std::string ShownTime(const std::string& time) {
  // A note without a time yields an empty string, and substr(11, 8) would throw std::out_of_range
  // on anything shorter than 11 characters. Text too short to hold date and time is therefore
  // shown as it is.
  if (time.size() < 19) return time;
  return time.substr(0, 10) + " " + time.substr(11, 8) + " UTC";
}

// After a live system's restore: what still differs from the backup (the
// identity fields a board keeps, when they were changed by hand since), and
// the boards the backup does not hold, which stay as they are.
void ReportRestoredSystem(const BackupEntry& entry, const Place& destination, std::ostream& out) {
  // Both lists are filled inside the try but compared after it. A Failure while reading back costs
  // only this comparison: the function returns nothing, so the restore's exit status stays as it
  // was.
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
    // Boards are paired by number, because the restore sends each board to the live board of the
    // same number. With 1 and 2 in the backup and 1, 2 and 3 live, `common` gets 1 and 2, and
    // board 3 gets its own line instead of counting as a difference.
    for (const BoardRecord& backup : kept) inBackup = inBackup || backup.Number() == board.Number();
    if (inBackup) {
      common.push_back(board);
      // The backup is a file: compare by the record alone.
      common.back().stored.clear();
    } else {
      out << board.Name() << " is not in the backup and stays as it is.\n";
    }
  }
  // The backup goes first, so `before` in each field change is the backup's value and `after` the
  // live one. The output below relies on that order.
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
  // --into wins over --store. With --into, the store is --store if given, else the path the backup
  // was kept of. Without --into, --store moves only a live system's backup; for a backup of a file
  // it changes nothing here.
  const Place kept = entry.Destination();
  Place destination = kept;
  if (!options.into.empty())
    destination =
        PlaceFrom(options.into, StorePath(options.store.empty() ? kept.path : options.store));
  else if (kept.kind == PlaceKind::System && !options.store.empty())
    destination = Place{PlaceKind::System, options.store};
  // The kinds must agree because a file's backup is written back byte for byte, without
  // conversion: a template's bytes put into a .kce would leave a file of the wrong format.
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
  return RunCommand(CommandRun{"backups", "orvale-backups", options.json, nullptr}, console, [&]() {
    const std::string store = StorePath(options.store);
    // Made absolute so that the headings show the full path whatever the working directory; the
    // destinations in the notes are absolute too.
    std::optional<Place> only;
    if (!options.into.empty()) only = AbsolutePlace(PlaceFrom(options.into, store));
    const std::vector<BackupFolder> folders = BackupFolder::All(options.backupDir, store);
    // Holds pointers into `folders`, which is const and outlives it. Adding to or reordering
    // `folders` after this point would leave them dangling.
    std::vector<std::pair<const BackupFolder*, std::vector<BackupEntry>>> found;
    for (const BackupFolder& folder : folders)
      found.emplace_back(&folder, only ? folder.List(*only) : folder.List());

    if (options.json) {
      Json list = Json::array();
      Json folderList = Json::array();
      // The entries of the separate folders are merged here and sorted again. The times have a
      // fixed width, so comparing them as text compares them as times; for equal times the stable
      // sort keeps the folder order, the store's folder first.
      std::vector<BackupEntry> every;
      for (const auto& [folder, entries] : found) {
        folderList.push_back(Utf8FromAnsi(folder->Path()));
        every.insert(every.end(), entries.begin(), entries.end());
      }
      // Newest first over every folder.
      std::stable_sort(every.begin(), every.end(),
                       [](const BackupEntry& a, const BackupEntry& b) { return a.time > b.time; });
      {
        for (const BackupEntry& entry : every) {
          Json item = Json::object();
          // Paths are held in the ANSI code page, but JSON text must be UTF-8: dump() throws on a
          // string that is not. Time and command came out of a JSON note and need no conversion.
          item["path"] = Utf8FromAnsi(entry.path);
          item["kind"] = entry.Destination().KindName();
          item["destination"] = Utf8FromAnsi(entry.destination);
          item["time"] = entry.time;
          item["command"] = entry.command.empty() ? Json(nullptr) : Json(entry.command);
          item["source"] = entry.source.empty() ? Json(nullptr) : Json(Utf8FromAnsi(entry.source));
          list.push_back(std::move(item));
        }
      }
      Json document = Json::object();
      document["format"] = "orvale-backups";
      document["version"] = 1;
      // Must come before the next line, which moves `folderList` away. front() is valid because
      // BackupFolder::All answers at least one folder.
      document["folder"] = folderList.front();
      document["folders"] = std::move(folderList);
      document["backups"] = std::move(list);
      console.out << document.dump(2) << "\n";
      return kExitSuccess;
    }
    const std::string of = only ? " of " + only->Describe() : std::string();
    for (const auto& [folder, entries] : found) {
      if (entries.empty()) {
        console.out << "No backups" << of << " in " << folder->Path() << "\n";
        continue;
      }
      console.out << "Backups" << of << " in " << folder->Path() << ", newest first:\n";
      for (const BackupEntry& entry : entries) {
        console.out << "  " << ShownTime(entry.time) << "  " << entry.path << "\n";
        // With a filter, the heading already names the destination, so it is given per entry only
        // when everything is listed.
        if (!only) console.out << "      of " << entry.Destination().Describe() << "\n";
        if (!entry.command.empty())
          console.out << "      kept by orvale " << entry.command << " from " << entry.source
                      << "\n";
      }
    }
    return kExitSuccess;
  });
}

// Works in two stages. The first finds the backup and settles the destination without changing
// anything. The second either hands a live system's backup to RunImport, which is called outside
// this function's own RunCommand, or replaces the file itself.
int RunRestore(const CommonOptions& common, const RestoreOptions& options, Console& console) {
  std::ostream& notes = console.Notes(options.json);
  BackupEntry entry;
  ImportReport report;
  report.dryRun = options.dryRun;
  // Captures `report` by reference, so a failure document shows what was known by then: source and
  // destination once they are settled, and the backup if it was already taken. The changes are
  // cleared because a failed restore did not make them.
  const auto document = [&](const hostkit::Failure& failure) {
    if (!options.json) return;
    report.message = failure.Text();
    report.changes.clear();
    WriteImportDocument(console.out, report, failure.Status(), "orvale-restore");
  };
  const CommandRun run{"restore", "orvale-restore", options.json, document};
  const auto located = RunCommand(run, console, [&]() {
    // Prune takes this number as a size_t: 0 would let it remove the backup just taken, and -1
    // would turn into a huge count that prunes nothing.
    if (options.keeping.keep < 1) throw UsageError("--keep takes a whole number of 1 or more");
    entry = BackupFolder::Find(options.backup,
                               BackupFolder::All(options.keeping.folder, StorePath(options.store)));
    // A live system's backup is itself a .kce file. Keeping the kind System would make its path
    // stand for a store when the boards are read.
    report.source =
        Place{entry.kind == PlaceKind::System ? PlaceKind::Kce : entry.kind, entry.path};
    report.destination = RestoreDestination(entry, options);
    // RunImport receives the source only as a path, without the kind from the note, so the name
    // itself has to say that it is a .kce.
    if (report.destination.kind == PlaceKind::System && !EndsWithKce(entry.path))
      hostkit::Fail(E_INVALIDARG, entry.path + ": a backup of a live system is a .kce file");
    if (report.destination.kind == PlaceKind::System &&
        !hostkit::PathExists(report.destination.path))
      FailNoStore(report.destination.path);
    return kExitSuccess;
  });
  if (located != kExitSuccess) return located;
  const Place& destination = report.destination;
  notes << (options.dryRun ? "Dry run: restore of " : "Restore of ") << destination.Describe()
        << " from " << entry.path << " (kept " << ShownTime(entry.time) << ")\n";

  if (destination.kind == PlaceKind::System) {
    // `store` carries the destination settled above, including a --store or --into choice. `spare`
    // names the backup being restored, so that pruning after the new backup does not take it away.
    ImportOptions import;
    import.source = entry.path;
    import.into = "system";
    import.store = destination.path;
    import.yes = true;
    import.dryRun = options.dryRun;
    import.json = options.json;
    import.format = "orvale-restore";
    import.command = "restore";
    import.keeping = options.keeping;
    import.keeping.spare = entry.path;
    import.sameNumbers = true;
    const int status = RunImport(common, import, console);
    // After a dry run the live system is unchanged, so a comparison would list the pending changes
    // as if they had been left over.
    if (status == kExitSuccess && !options.dryRun) ReportRestoredSystem(entry, destination, notes);
    return status;
  }

  return RunCommand(run, console, [&]() {
    const std::string bytes = hostkit::ReadWholeFile(entry.path);
    // No value means that the destination does not exist. The restore then creates it, and there
    // is nothing to back up.
    const std::optional<std::string> current = hostkit::ReadWholeFileIfThere(destination.path);
    Workspace workspace;
    report.changes = CompareBoards(ReadBoards(destination, workspace, false),
                                   ReadBoards(report.source, workspace, true));
    // Decided by bytes, not by boards: two files may hold equal boards and still differ elsewhere.
    // Equal bytes end the command here, with no backup taken and nothing written.
    const bool same = current && *current == bytes;
    if (options.dryRun || same) {
      if (same)
        notes << "Nothing to change: " << destination.path << " is as in the backup.\n";
      else
        PrintDryRun(notes, report.changes);
      if (!same && report.changes.empty())
        report.changes = {BoardChange{"(the file's bytes)", "", "", {}}};
      if (options.json) WriteImportDocument(console.out, report, S_OK, "orvale-restore");
      // A dry run answers kExitPending only when a real run would write; identical files give
      // success with or without --dry-run.
      return options.dryRun && !same ? kExitPending : kExitSuccess;
    }
    // A destination that cannot be written is found out before its backup.
    hostkit::CheckWritable(destination.path);
    if (current && options.keeping.take) {
      const BackupFolder folder =
          BackupFolder::For(destination, options.keeping.folder, StorePath(options.store));
      try {
        // Saves the bytes read above, the same ones that were compared. If this fails, the restore
        // ends before the destination is touched.
        report.backup = folder.Write(destination, *current, BackupOrigin{"restore", entry.path});
      } catch (const hostkit::Failure& failure) {
        hostkit::Fail(failure.Status(), "cannot back up " + destination.path + ": " +
                                            failure.Text() +
                                            "; nothing was changed (--backup-dir DIR keeps backups "
                                            "elsewhere, --no-backup restores without one)");
      }
      notes << "Backup of " << destination.path << ": " << report.backup->path << "\n";
      // Runs after the new backup exists, so that one counts towards `keep`. With keep 3 and three
      // older backups, the new one and the two newest older ones stay; the oldest goes, unless it
      // is the one being restored.
      for (const std::string& path :
           folder.Prune(destination, static_cast<size_t>(options.keeping.keep), entry.path))
        notes << "removed the old backup " << path << "\n";
    }
    hostkit::WriteFileAtomically(destination.path, bytes);
    notes << "Restored " << destination.path << " (" << bytes.size() << " bytes).\n";
    if (options.json) WriteImportDocument(console.out, report, S_OK, "orvale-restore");
    return kExitSuccess;
  });
}

}  // namespace orvale
