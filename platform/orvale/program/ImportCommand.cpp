// import: the boards of a source brought into a destination through the
// module, as named steps:
//
//   read the source   it must be there, readable, and hold boards the
//                     provider can take;
//   plan              the whole operation against a scratch copy of the
//                     destination in the workspace, with the person's
//                     choices (the chooser); the destination's boards
//                     before and after give the changes;
//   check the pairs   a source board that pairs with nothing is named; an
//                     import that pairs none fails unless those boards
//                     were left out on purpose;
//   (a dry run, or a plan that changes nothing, ends here: nothing written)
//   lock              a live system is locked for writers from before the
//                     plan reads it (without a person to ask) or from here
//                     on (then the store must still be as the plan found it);
//   keep a backup     what the import replaces: the live system's boards
//                     exported through the module, a file as it is; when
//                     that cannot be written the import does not start;
//   apply             the live system: the operation again, against the
//                     store, with the same choices; a file: the plan's
//                     result put in place at once (its mode and group kept);
//   verify and report the destination read again and compared with what
//                     it held before.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <system_error>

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
                       "GPIB0=none); name PLACE before --map");
    add(from, to, "--map");
  }
  for (const std::string& skip : options.skips) {
    const std::string board = UpperName(skip);
    if (!isBoard(board))
      throw UsageError("--skip " + skip + ": expected a source board, such as GPIB1; name PLACE "
                       "before --skip");
    add(board, "NONE", "--skip");
  }
  return maps;
}

// The choices of the plan, given again; anything else means the
// destination changed in between.
class PlannedChooser : public BoardChooser {
 public:
  explicit PlannedChooser(const std::vector<BoardPair>& pairs) {
    for (const BoardPair& pair : pairs) planned_[pair.source] = pair.destination;
  }
  std::vector<int> Choose(const std::vector<ChoiceOffer>& offers, const TakenBoards&,
                          bool) override {
    std::vector<int> answers;
    for (const ChoiceOffer& offer : offers) answers.push_back(Replay(offer));
    return answers;
  }

 private:
  int Replay(const ChoiceOffer& offer) const {
    const auto found = planned_.find(offer.source);
    if (found == planned_.end())
      throw ChoiceError("the source changed during the import: " + offer.source + " is new");
    if (!found->second) return -1;
    for (size_t i = 0; i < offer.choices.size(); ++i)
      if (offer.choices[i] == *found->second) return static_cast<int>(i);
    throw ChoiceError("the destination changed during the import: " + *found->second +
                      " is no longer there");
  }

 private:
  std::map<std::string, std::optional<std::string>> planned_;
};

// The plan: the whole operation against a scratch copy of the destination.
struct Plan {
  std::optional<std::string> destinationBytes;  // the destination's file as the plan found it
  std::vector<BoardRecord> before;
  Place scratch;
  OperationReport report;
  std::vector<BoardChange> changes;
};

Plan MakePlan(ModuleSession& session, Source& source, const Place& destination,
              BoardChooser& chooser, Workspace& workspace) {
  Plan plan;
  plan.destinationBytes = PlaceBytes(destination);
  plan.before = ReadBoards(destination, workspace, false);
  CheckBoardCount(destination, plan.before.size(), "the destination");
  plan.scratch = destination;
  plan.scratch.path = workspace.NewFolder("plan") + hostkit::FileNameOf(destination.path);
  if (plan.destinationBytes) hostkit::WriteFileAtomically(plan.scratch.path, *plan.destinationBytes);
  plan.report = RunInto(session, source.object->Object(), plan.scratch, chooser, nullptr);
  plan.changes = CompareBoards(plan.before, ReadBoards(plan.scratch, workspace, false));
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
    hostkit::Fail(E_INVALIDARG, "none of the source's boards (" + boards + ") pairs with a board of " +
                                    report.destination.Describe() +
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

// The plan's result in place of a file destination (or no file, when the
// module left none).
void PutInPlace(const Plan& plan, const Place& destination) {
  const std::optional<std::string> result = PlaceBytes(plan.scratch);
  if (result) {
    hostkit::WriteFileAtomically(destination.path, *result);
  } else if (plan.destinationBytes) {
    std::error_code failed;
    std::filesystem::remove(std::filesystem::path(destination.path), failed);
    if (failed) hostkit::Fail(hostkit::kAccessDenied, destination.path + ": cannot be removed: " + failed.message());
  }
}

int Import(const CommonOptions& common, const ImportOptions& options, Console& console,
           ImportReport& report) {
  std::ostream& notes = console.Notes(options.json);
  const bool asking = console.interactive && !options.yes && !options.sameNumbers;
  if (!asking && !options.yes && !options.dryRun)
    throw UsageError("without a terminal to ask, an import needs --yes to apply or --dry-run to "
                     "show what would change");
  const std::map<std::string, std::string> maps = ParseMaps(options);
  if (report.source.kind == PlaceKind::System && report.destination.kind == PlaceKind::System)
    throw UsageError("the source and the destination are both the live system");
  if (options.keeping.keep < 1) throw UsageError("--keep takes a whole number of 1 or more");
  const Place& destination = report.destination;
  if (destination.kind == PlaceKind::System && !hostkit::PathExists(destination.path))
    FailNoStore(destination.path);

  Workspace workspace;
  Source source = OpenSource(report.source, workspace);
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
  if (writesSystem && !asking) {
    ReadBoards(destination, workspace, false);
    lock = std::make_unique<WriterLock>(destination.path, console.err);
  }

  const Plan plan = MakePlan(session, source, destination, chooser, workspace);
  report.pairs = plan.report.pairs;
  report.message = plan.report.message;
  CheckPairs(report, maps, console.err);

  if (options.dryRun || plan.changes.empty()) {
    for (const BoardPair& pair : plan.report.pairs) notes << "  " << PairText(pair) << "\n";
    report.changes = plan.changes;
    if (options.dryRun) {
      PrintDryRun(notes, plan.changes);
    } else {
      notes << "Nothing to change: " << destination.Describe() << " already holds these settings.\n";
    }
    if (options.json) WriteImportDocument(console.out, report, S_OK, options.format);
    return options.dryRun && !plan.changes.empty() ? kExitPending : kExitSuccess;
  }

  if (asking) Confirm(console, destination, plan.changes);
  if (writesSystem && !lock) lock = std::make_unique<WriterLock>(destination.path, console.err);
  CheckUnchanged(destination, plan.destinationBytes);
  CheckWritable(destination);

  if (options.keeping.take) {
    const BackupFolder folder =
        BackupFolder::For(destination, options.keeping.folder, StorePath(options.store));
    std::vector<std::string> pruned;
    report.backup =
        KeepBackup(session, destination, plan.destinationBytes, folder, options.keeping,
                   BackupOrigin{options.command, report.source.Argument()}, workspace, &pruned);
    if (report.backup)
      notes << "Backup of " << destination.Describe() << ": " << report.backup->path << "\n";
    else
      notes << "No backup: " << destination.path << " does not exist yet.\n";
    for (const std::string& path : pruned) notes << "removed the old backup " << path << "\n";
  }

  std::vector<BoardPair> applied;
  if (destination.kind == PlaceKind::System) {
    PlannedChooser again(plan.report.pairs);
    const auto progress = [&](const BoardPair& pair) { notes << "applied " << PairText(pair) << "\n"; };
    const OperationReport done =
        RunInto(session, source.object->Object(), destination, again, progress);
    report.pairs = done.pairs;
    report.message = done.message;
    applied = done.applied;
  } else {
    // A file cannot change under the lock that it has not: it must still be
    // as the plan read it, and the plan's result goes in its place.
    CheckUnchanged(destination, plan.destinationBytes);
    PutInPlace(plan, destination);
    applied = plan.report.applied;
    for (const BoardPair& pair : applied) notes << "applied " << PairText(pair) << "\n";
  }

  report.changes = CompareBoards(plan.before, ReadBoards(destination, workspace, false));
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
