// import: the boards of a source brought into a destination through the
// module, as named steps:
//
//   read the source   it must be there, readable, and hold boards the
//                     provider can take (read once);
//   read the destination, once, and lock a live system for writers from
//                     here on when there is no person to ask (then read
//                     again only when another writer committed meanwhile);
//   plan              the whole operation against a scratch copy of the
//                     destination in the workspace, with the person's
//                     choices (the chooser); the destination's boards
//                     before and after give the changes;
//   check the pairs   a source board that pairs with nothing is named; an
//                     import that pairs none fails unless those boards
//                     were left out on purpose;
//   (a dry run, or a plan that changes nothing, ends here: nothing written)
//   confirm           on a terminal, the changes and a question;
//   lock              a live system asked for is locked from here on, and
//                     must still be as the plan found it;
//   keep a backup     what the import replaces: the live system's boards
//                     exported through the module (beside the plan, when
//                     the system was locked before it), a file as it is;
//                     when that cannot be written the import does not
//                     start;
//   apply             the plan's result put in the destination's place at
//                     once (its mode and group kept): the module wrote it
//                     into a copy of what the destination holds, which
//                     nobody changed since (a live system is locked; a file
//                     is read again to be sure);
//   report            the pairs and every field that changed.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>

#include "BackupFolder.h"
#include "BoardChanges.h"
#include "BoardChooser.h"
#include "CommandBoundary.h"
#include "Console.h"
#include "Commands.h"
#include "CopyOperation.h"
#include "CopySteps.h"
#include "ImportReport.h"
#include "ModuleSession.h"
#include "PlaceBoards.h"
#include "SystemExport.h"
#include "Workspace.h"
#include "WriterLock.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

namespace orvale {

namespace {

// --map values (and --skip, as SOURCE=none) as source -> destination or
// "NONE", upper-cased.
std::map<std::string, std::string> ParseMaps(const ImportOptions& options) {
  const auto isBoard = [](const std::string& name) {
    return name.size() > 4 && name.size() <= 7 && name.compare(0, 4, "GPIB") == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
  };
  std::map<std::string, std::string> maps;
  const auto add = [&](const std::string& from, const std::string& to, const std::string& given) {
    if (maps.count(from) && maps[from] != to)
      throw UsageError(given + ": " + from + " is mapped twice");
    maps[from] = to;
  };
  for (const std::string& map : options.maps) {
    const size_t equals = map.find('=');
    const std::string from = UpperName(map.substr(0, equals));
    const std::string to = equals == std::string::npos ? "" : UpperName(map.substr(equals + 1));
    if (equals == std::string::npos || !isBoard(from) || (!isBoard(to) && to != "NONE"))
      throw UsageError("--map " + map +
                       ": expected SOURCE=DESTINATION with board names, such as GPIB0=GPIB2 (or "
                       "GPIB0=none)");
    add(from, to, "--map");
  }
  for (const std::string& skip : options.skips) {
    const std::string board = UpperName(skip);
    if (!isBoard(board))
      throw UsageError("--skip " + skip + ": expected a source board, such as GPIB1");
    add(board, "NONE", "--skip");
  }
  return maps;
}

// The destination as the import read it, once: its file's bytes and its
// boards.
struct Destination {
  std::optional<std::string> bytes;
  std::vector<BoardRecord> boards;
};

Destination ReadDestination(const Place& place, Workspace& workspace) {
  Destination read;
  read.bytes = PlaceBytes(place);
  read.boards = ReadBoards(place, workspace, false, &read.bytes);
  CheckBoardCount(place, read.boards.size(), "the destination");
  return read;
}

// The plan: the whole operation against a scratch copy of the destination.
struct Plan {
  Destination before;
  Place scratch;
  std::optional<std::string> result;  // the scratch copy's file after the operation
  std::vector<BoardRecord> after;
  OperationReport report;
  std::vector<BoardChange> changes;
};

Plan MakePlan(ModuleSession& session, Source& source, const Place& destination, Destination before,
              BoardChooser& chooser, Workspace& workspace) {
  Plan plan;
  plan.before = std::move(before);
  plan.scratch = destination;
  plan.scratch.path = workspace.NewFile(hostkit::FileNameOf(destination.path));
  if (plan.before.bytes) Workspace::WriteScratch(plan.scratch.path, *plan.before.bytes);
  plan.report = RunInto(session, source.object->Object(), plan.scratch, chooser, nullptr);
  plan.result = PlaceBytes(plan.scratch);
  plan.after = ReadBoards(plan.scratch, workspace, false, &plan.result);
  plan.changes = CompareBoards(plan.before.boards, plan.after);
  return plan;
}

// The source boards that pair with nothing and that the person did not
// leave out: named on standard error; when no board pairs, the import
// fails.
void CheckPairs(ImportReport& report, const std::map<std::string, std::string>& maps,
                std::ostream& err) {
  size_t sent = 0;
  for (const BoardPair& pair : report.pairs) {
    if (pair.destination)
      ++sent;
    else if (!maps.count(UpperName(pair.source)))
      report.unpaired.push_back(pair.source);
  }
  for (const std::string& board : report.unpaired)
    err << "orvale: " << board << " pairs with no board of " << report.destination.Describe()
        << " and is left out (--map " << board << "=GPIBn sends it to one, --skip " << board
        << " leaves it out without this warning)\n";
  if (sent == 0 && !report.unpaired.empty()) {
    std::string boards;
    for (const std::string& board : report.unpaired) boards += (boards.empty() ? "" : ", ") + board;
    hostkit::Fail(E_INVALIDARG, "none of the source's boards (" + boards +
                                    ") pairs with a board of " + report.destination.Describe() +
                                    "; name the pairs with --map SOURCE=DESTINATION, or leave the "
                                    "boards out with --skip");
  }
}

// On a terminal, the changes field by field and a question before anything
// is written: only yes applies.
void Confirm(Console& console, const Place& destination, const std::vector<BoardChange>& changes) {
  console.err << "\nThese changes would be written:\n";
  PrintChanges(console.err, changes);
  console.err << "Apply these changes to " << destination.Describe() << "? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(console.in, answer)) console.err << "\n";
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  const std::string yes = UpperName(answer);
  if (yes != "Y" && yes != "YES")
    hostkit::Fail(E_ABORT, "not applied (the answer was not yes); nothing was written");
}

// The destination must still hold what the plan read.
void CheckUnchanged(const Place& destination, const std::optional<std::string>& planned) {
  if (PlaceBytes(destination) != planned)
    hostkit::Fail(hostkit::kLockViolation,
                  destination.Describe() +
                      " changed while the import was being chosen; nothing was written (run the "
                      "import again)");
}

// The plan's result in place of the destination (or no file, when the
// module left none).
void PutInPlace(const Plan& plan, const Place& destination) {
  if (plan.result) {
    hostkit::WriteFileAtomically(destination.path, *plan.result);
  } else if (plan.before.bytes) {
    std::error_code failed;
    std::filesystem::remove(std::filesystem::path(destination.path), failed);
    if (failed)
      hostkit::Fail(hostkit::kAccessDenied,
                    destination.path + ": cannot be removed: " + failed.message());
  }
}

int Import(const CommonOptions& common, const ImportOptions& options, Console& console,
           ImportReport& report) {
  std::ostream& notes = console.Notes(options.json);
  const bool asking = console.interactive && !options.yes && !options.sameNumbers;
  if (!asking && !options.yes && !options.dryRun)
    throw UsageError(
        "without a terminal to ask, an import needs --yes to apply or --dry-run to "
        "show what would change");
  const std::map<std::string, std::string> maps = ParseMaps(options);
  if (report.source.kind == PlaceKind::System && report.destination.kind == PlaceKind::System)
    throw UsageError("the source and the destination are both the live system");
  if (options.keeping.keep < 1) throw UsageError("--keep takes a whole number of 1 or more");
  const Place& destination = report.destination;
  if (destination.kind == PlaceKind::System && !hostkit::PathExists(destination.path))
    FailNoStore(destination.path);

  Workspace workspace;
  Source source = OpenSource(report.source, workspace, false);
  ModuleSession session(common.module, common.lang, workspace);

  PreselectionChooser preselection;
  TerminalChooser terminal(console.in, console.err);
  BoardChooser& rest = asking ? static_cast<BoardChooser&>(terminal) : preselection;
  MappedChooser mapped(maps, rest);
  SameNumberChooser sameNumbers;
  BoardChooser& chooser = options.sameNumbers ? static_cast<BoardChooser&>(sameNumbers) : mapped;

  notes << (options.dryRun ? "Dry run: import from " : "Import from ") << report.source.Describe()
        << " into " << destination.Describe() << "\n";

  // Without a person to wait for, a live system is locked before the plan
  // reads it, so the plan is what will be written; a destination that
  // cannot be read is refused before its lock file is made.
  std::unique_ptr<WriterLock> lock;
  const bool writesSystem = !options.dryRun && destination.kind == PlaceKind::System;
  Destination before = ReadDestination(destination, workspace);
  if (writesSystem && !asking) {
    lock = std::make_unique<WriterLock>(destination.path, console.err);
    // What another writer committed before the lock is read now.
    if (PlaceBytes(destination) != before.bytes) before = ReadDestination(destination, workspace);
  }
  // Under the lock the live system's backup is the same now as after the
  // plan: its export runs beside the plan and is dropped when the plan
  // fails or changes nothing.
  std::unique_ptr<SystemExport> early;
  if (lock && options.keeping.take)
    early = std::make_unique<SystemExport>(session, destination, workspace);

  const Plan plan = MakePlan(session, source, destination, std::move(before), chooser, workspace);
  report.pairs = plan.report.pairs;
  report.message = plan.report.message;
  CheckPairs(report, maps, console.err);

  if (options.dryRun || plan.changes.empty()) {
    for (const BoardPair& pair : plan.report.pairs) notes << "  " << PairText(pair) << "\n";
    report.changes = plan.changes;
    if (options.dryRun) {
      PrintDryRun(notes, plan.changes);
    } else {
      notes << "Nothing to change: " << destination.Describe()
            << " already holds these settings.\n";
    }
    if (options.json) WriteImportDocument(console.out, report, S_OK, options.format);
    return options.dryRun && !plan.changes.empty() ? kExitPending : kExitSuccess;
  }

  if (asking) Confirm(console, destination, plan.changes);
  if (writesSystem && !lock) {
    lock = std::make_unique<WriterLock>(destination.path, console.err);
    CheckUnchanged(destination, plan.before.bytes);
  }
  if (options.keeping.take) {
    // The backup is written first: the destination must be writable before
    // it is. (Without a backup, the write of the result is the first, and
    // it meets the same refusals with nothing written before it.)
    CheckWritable(destination, lock != nullptr);
    const BackupFolder folder =
        BackupFolder::For(destination, options.keeping.folder, StorePath(options.store));
    std::vector<std::string> pruned;
    report.backup = KeepBackup(session, destination, plan.before.bytes, folder, options.keeping,
                               BackupOrigin{options.command, report.source.Argument()}, workspace,
                               &pruned, early.get());
    if (report.backup)
      notes << "Backup of " << destination.Describe() << ": " << report.backup->path << "\n";
    else
      notes << "No backup: " << destination.path << " does not exist yet.\n";
    for (const std::string& path : pruned) notes << "removed the old backup " << path << "\n";
  }

  // The plan's result goes in the destination's place: the module wrote it
  // into a copy of what the destination holds now (a live system cannot
  // change under the writers' lock; a file, which has no lock, must still
  // be as the plan read it).
  if (!lock) CheckUnchanged(destination, plan.before.bytes);
  PutInPlace(plan, destination);
  const std::vector<BoardPair>& applied = plan.report.applied;
  for (const BoardPair& pair : applied) notes << "applied " << PairText(pair) << "\n";

  report.changes = std::move(plan.changes);
  notes << "Changed:\n";
  PrintChanges(notes, report.changes);
  notes << applied.size() << " board(s) applied; " << FieldCount(report.changes)
        << " field(s) changed.\n";
  if (options.json) WriteImportDocument(console.out, report, S_OK, options.format);
  return kExitSuccess;
}

}  // namespace

int RunImport(const CommonOptions& common, const ImportOptions& options, Console& console) {
  ImportReport report;
  report.dryRun = options.dryRun;
  CommandRun run{options.command.c_str(), options.format, options.json, nullptr};
  run.documentFailure = [&](const hostkit::Failure& failure) {
    report.message = failure.Message() ? *failure.Message() : failure.Text();
    report.changes.clear();
    WriteImportDocument(console.out, report, failure.Status(), options.format);
  };
  return RunCommand(run, console, [&]() {
    const std::string store = StorePath(options.store);
    report.source = PlaceFrom(options.source, store);
    report.destination = ForWriting(PlaceFrom(options.into, store));
    return Import(common, options, console, report);
  });
}

}  // namespace orvale
