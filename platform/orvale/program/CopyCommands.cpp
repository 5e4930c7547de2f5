// import and export: the copy operations, run through the module.
//
// An import first runs against a scratch copy of the destination in a
// private folder, with the person's choices, and compares the destination's
// boards before and after. A dry run stops there. When nothing would
// change, nothing is written. Otherwise the operation runs again, against
// the destination itself, with the same choices, once what it replaces is
// kept as a backup (the live system's boards exported through the module,
// a file copied); when that cannot be written the import does not start.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <ostream>
#include <system_error>

#include "BoardChanges.h"
#include "BoardChooser.h"
#include "Commands.h"
#include "CopyOperation.h"
#include "CopySteps.h"
#include "ImportLock.h"
#include "ModuleSession.h"
#include "PlaceBoards.h"
#include "PlaceObject.h"
#include "ScratchFolder.h"
#include "StatusText.h"
#include "orvale/AtomicFile.h"
#include "orvale/TextConversion.h"
#include "ovs/Store.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

// Parses --map values into source -> destination (or NONE).
bool ParseMaps(const std::vector<std::string>& maps, std::map<std::string, std::string>* out,
               std::string* error) {
  // Accepts "GPIB" followed by one to three digits: GPIB0 and GPIB127 pass, while a bare GPIB
  // (size 4) and GPIB1000 (size 8) do not. The comparison is with capitals, so names go through
  // UpperName first.
  const auto isBoard = [](const std::string& name) {
    return name.size() > 4 && name.compare(0, 4, "GPIB") == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos && name.size() <= 7;
  };
  for (const std::string& map : maps) {
    const size_t equals = map.find('=');
    // Without an equals sign, find gives npos and substr(0, npos) takes the whole text. The next
    // line has to test for npos itself, because npos + 1 wraps round to 0 and would hand back the
    // whole text as the destination.
    const std::string from = UpperName(map.substr(0, equals));
    const std::string to = equals == std::string::npos ? "" : UpperName(map.substr(equals + 1));
    if (equals == std::string::npos || !isBoard(from) || (!isBoard(to) && to != "NONE")) {
      *error = "--map " + map + ": expected SOURCE=DESTINATION with board names, such as GPIB0=GPIB2 (or GPIB0=none)";
      return false;
    }
    // Repeating the same pair is harmless; only a second, different destination for one source is
    // refused. GPIB0=GPIB2 given twice passes, GPIB0=GPIB2 with GPIB0=GPIB3 fails. Two sources may
    // name the same destination as far as this check goes. On any failure the pairs parsed so far
    // stay in out, so callers must not use it then.
    if (out->count(from) && (*out)[from] != to) {
      *error = "--map: " + from + " is mapped twice";
      return false;
    }
    (*out)[from] = to;
  }
  return true;
}

// Reads a source that the module opens itself (a live system's store, a
// template file) once first, so that one that is missing, no file, corrupt
// or oversized is refused with its name and what is wrong. A .kce source is
// read when its object is made.
HRESULT ReadSource(const Place& source, std::string* error) {
  if (source.kind == PlaceKind::Kce) return S_OK;
  std::vector<BoardRecord> boards;
  // The records read are dropped; only the status and the error text matter to the caller.
  return ReadBoards(source, true, &boards, error);
}

// The choices of an earlier run, given again; anything else means the
// destination changed in between.
class PlannedChooser : public BoardChooser {
 public:
  // Keyed by source board name. An empty destination is stored too, so that a board left out on
  // purpose can be told from a board the plan never saw.
  explicit PlannedChooser(const std::vector<BoardPair>& pairs) {
    for (const BoardPair& pair : pairs) planned_[pair.source] = pair.destination;
  }
  // Answers with an index into offer.choices, or -1 to leave the board out. The planned
  // destination is looked up by name rather than by its old index, since the list offered may
  // differ between the runs: with GPIB0 planned onto GPIB2 and the choices GPIB1, GPIB2, the
  // answer is 1. A board or destination that no longer matches the plan throws ChoiceError instead
  // of falling back to another choice.
  int Choose(const ChoiceOffer& offer) override {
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

std::string PairText(const BoardPair& pair) {
  return pair.sourceLabel + " -> " +
         (pair.destination ? pair.destinationLabel : std::string("(left out)"));
}

// A field with no value becomes null, which keeps it distinct from an empty text or the number 0.
Json JsonValue(const std::optional<FieldValue>& value) {
  if (!value) return nullptr;
  if (value->isText) return value->text;
  return value->number;
}

void PrintChanges(std::ostream& out, const std::vector<BoardChange>& changes) {
  for (const BoardChange& change : changes) {
    // A board whose name is empty afterwards is listed under the name it had before.
    const std::string& name = change.nameAfter.empty() ? change.nameBefore : change.nameAfter;
    out << "  " << change.board << " (" << name << ")\n";
    for (const FieldChange& field : change.fields) {
      std::string padded = field.field;
      // Pads short names so the values line up from column 12. The size test is needed because
      // resize would cut a longer field name down to 12 characters.
      if (padded.size() < 12) padded.resize(12, ' ');
      out << "    " << padded << " " << ShowValue(field.before) << " -> " << ShowValue(field.after)
          << "\n";
    }
  }
}

// Counts fields over all boards, where changes.size() counts boards: two boards with 3 and 1
// changed fields give 4.
size_t FieldCount(const std::vector<BoardChange>& changes) {
  size_t count = 0;
  for (const BoardChange& change : changes) count += change.fields.size();
  return count;
}

// The import's JSON document.
Json ImportDocument(const Place& source, const Place& destination, bool dryRun, bool changed,
                    const std::vector<BoardPair>& pairs, const std::vector<BoardChange>& changes,
                    HRESULT status, const std::optional<std::string>& message,
                    const std::optional<BackupEntry>& backup) {
  // Json is the ordered variant, so the keys are written in the order they are assigned here;
  // moving an assignment changes the output.
  Json document = Json::object();
  document["source"] = source.Argument();
  document["destination"] = destination.Argument();
  document["dry_run"] = dryRun;
  document["changed"] = changed;
  // The path is converted because dump(), with its default error handling, throws on a string that
  // is not valid UTF-8.
  document["backup"] = backup ? Json(Utf8FromAnsi(backup->path)) : Json(nullptr);
  Json pairList = Json::array();
  for (const BoardPair& pair : pairs) {
    Json entry = Json::object();
    entry["source"] = pair.source;
    // A null destination marks a source board that was left out.
    entry["destination"] = pair.destination ? Json(*pair.destination) : Json(nullptr);
    pairList.push_back(std::move(entry));
  }
  document["pairs"] = std::move(pairList);
  Json changeList = Json::array();
  for (const BoardChange& change : changes) {
    Json fields = Json::array();
    for (const FieldChange& field : change.fields) {
      Json entry = Json::object();
      entry["field"] = field.field;
      entry["before"] = JsonValue(field.before);
      entry["after"] = JsonValue(field.after);
      fields.push_back(std::move(entry));
    }
    Json entry = Json::object();
    entry["board"] = change.board;
    entry["fields"] = std::move(fields);
    changeList.push_back(std::move(entry));
  }
  document["changes"] = std::move(changeList);
  Json statusEntry = Json::object();
  statusEntry["name"] = StatusName(status);
  statusEntry["value"] = StatusValue(status);
  document["status"] = std::move(statusEntry);
  document["message"] = message ? Json(*message) : Json(nullptr);
  return document;
}

}  // namespace

int RunImport(const CommonOptions& common, const ImportOptions& options, Console& console) {
  const std::string store = StorePath(options.store);
  const Place source = PlaceFrom(options.source, store);
  const Place destination = PlaceFrom(options.into, store);
  std::ostream& notes = options.json ? console.err : console.out;

  // Declared ahead of fail, which captures them by reference. They fill up as the import advances,
  // so a failure document carries whatever pairs and backup were known by then; a failure after
  // the backup still tells where it is.
  std::vector<BoardPair> pairs;
  std::optional<BackupEntry> backup;
  const auto fail = [&](const Failure& failure) {
    if (failure.message) console.err << *failure.message << "\n";
    console.err << "orvale: import failed: " << failure.text << "\n";
    if (options.json) {
      // A failure document always has a message: the failure's own text stands in when there is no
      // separate message.
      const std::optional<std::string> message = failure.message ? failure.message : failure.text;
      console.out << ImportDocument(source, destination, options.dryRun, false, pairs, {},
                                    failure.status, message, backup)
                         .dump(2)
                  << "\n";
    }
    return kExitFailure;
  };

  std::map<std::string, std::string> maps;
  std::string error;
  if (!ParseMaps(options.maps, &maps, &error)) return fail(Failure{E_INVALIDARG, error, std::nullopt});
  // Both places were made with the same store, so this would copy the live system onto itself.
  if (source.kind == PlaceKind::System && destination.kind == PlaceKind::System)
    return fail(Failure{E_INVALIDARG, "the source and the destination are both the live system", std::nullopt});
  if (options.keeping.keep < 1)
    return fail(Failure{E_INVALIDARG, "--keep takes a number from 1 up", std::nullopt});

  // The source object: a .kce must exist and be readable.
  std::unique_ptr<PlaceObject> sourceObject;
  // This one object serves both the plan and the real import. It is declared before the session
  // and is therefore destroyed after it.
  HRESULT status = PlaceObject::Make(source, true, &sourceObject, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  status = ReadSource(source, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  // The baseline for both comparisons: against the scratch copy to decide whether there is
  // anything to do, and against the destination at the end to report what changed. It must be read
  // before the destination is written.
  std::vector<BoardRecord> before;
  status = ReadBoards(destination, false, &before, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  ModuleSession session;
  status = OpenSession(common, &session, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  // The plan: the whole operation against a scratch copy.
  ScratchFolder scratch;
  if (!scratch.Ready()) return fail(Failure{E_FAIL, scratch.Error(), std::nullopt});
  // Keeps the destination's kind and swaps only the path, so the plan treats the scratch file as
  // it would the real one.
  Place scratchDestination = destination;
  scratchDestination.path = scratch.File(FileNameOf(destination.path));
  // The plan has to start from the destination's present contents; from an empty file, boards that
  // already match would show up as changes.
  status = CopyPlaceFile(destination, scratchDestination.path, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  PreselectionChooser preselection;
  TerminalChooser terminal(console.in, console.err);
  // The person is asked only at a terminal and without --yes; otherwise the preselection answers.
  // Prompts go to standard error, which keeps them out of a JSON document on standard output. The
  // choosers are held by reference, so they must outlive the run that uses them.
  BoardChooser& rest =
      console.interactive && !options.yes ? static_cast<BoardChooser&>(terminal) : preselection;
  MappedChooser mapped(maps, rest);
  SameNumberChooser sameNumbers;
  BoardChooser& chooser = options.sameNumbers ? static_cast<BoardChooser&>(sameNumbers) : mapped;

  if (options.dryRun)
    notes << "Dry run: import from " << source.Describe() << " into " << destination.Describe()
          << "\n";
  else
    notes << "Import from " << source.Describe() << " into " << destination.Describe() << "\n";

  OperationReport plan;
  Failure failure;
  // The null progress argument keeps the plan from printing "applied" lines for boards that were
  // only tried out on the scratch copy.
  if (!RunInto(session, sourceObject->Object(), scratchDestination, chooser, nullptr, &plan,
               &failure))
    return fail(failure);
  // Kept from here on so that a later failure still reports the planned pairs.
  pairs = plan.pairs;

  std::vector<BoardRecord> planned;
  status = ReadBoards(scratchDestination, false, &planned, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  std::vector<BoardChange> changes = CompareBoards(before, planned);

  // A dry run returns before the writability check, the lock and the backup, so its work is
  // confined to the scratch copy. Pending changes answer 3 and none answer 0, which lets a script
  // tell them apart without reading the output.
  if (options.dryRun) {
    for (const BoardPair& pair : plan.pairs) notes << "  " << PairText(pair) << "\n";
    if (changes.empty()) {
      notes << "Nothing would change.\n";
    } else {
      notes << "Would change:\n";
      PrintChanges(notes, changes);
      notes << FieldCount(changes) << " field(s) of " << changes.size()
            << " board(s) would change; nothing was written.\n";
    }
    if (options.json)
      console.out << ImportDocument(source, destination, true, !changes.empty(), pairs, changes,
                                    S_OK, plan.message, std::nullopt)
                         .dump(2)
                  << "\n";
    return changes.empty() ? kExitSuccess : kExitPending;
  }

  // Returning here also means that no lock is taken and no backup made, so repeating an import
  // that is already in place does not push out older backups.
  if (changes.empty()) {
    for (const BoardPair& pair : plan.pairs) notes << "  " << PairText(pair) << "\n";
    notes << "Nothing to change: " << destination.Describe() << " already holds these settings.\n";
    if (options.json)
      console.out << ImportDocument(source, destination, false, false, pairs, {}, S_OK,
                                    plan.message, std::nullopt)
                         .dump(2)
                  << "\n";
    return kExitSuccess;
  }

  // A destination that cannot be written is found out before anything is
  // kept or changed.
  status = CheckWritable(destination, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  // From the backup to the commit no other orvale imports into this live
  // system: the module writes back every board it read.
  ImportLock lock(destination.path);
  // The lock object is made for every destination but acquired only for the live system. It stays
  // in scope until the function returns, past the final read of the boards.
  if (destination.kind == PlaceKind::System) {
    status = lock.Acquire(ovs::Store::DefaultLockTimeout(), &error);
    if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  }

  // What the import replaces, kept first.
  if (options.keeping.take) {
    const BackupFolder folder(options.keeping.folder, store);
    std::vector<std::string> pruned;
    // Any failure here returns before the destination is touched. Success with an empty backup
    // means there was no destination file to keep.
    if (!TakeBackup(session, destination, folder, options.keeping, &backup, &pruned, &failure))
      return fail(failure);
    if (backup)
      notes << "Backup of " << destination.Describe() << ": " << backup->path << "\n";
    else
      notes << "No backup: " << destination.path << " does not exist yet.\n";
    for (const std::string& path : pruned) notes << "removed the old backup " << path << "\n";
  }

  // The import itself, with the same choices.
  PlannedChooser again(plan.pairs);
  OperationReport done;
  const auto progress = [&](const BoardPair& pair) { notes << "applied " << PairText(pair) << "\n"; };
  if (!RunInto(session, sourceObject->Object(), destination, again, progress, &done, &failure))
    return fail(failure);
  // From here the report uses the pairs of the real run instead of the planned ones.
  pairs = done.pairs;

  // Read back from the destination, so the report rests on what it now holds and not on what the
  // plan predicted.
  std::vector<BoardRecord> after;
  status = ReadBoards(destination, false, &after, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  changes = CompareBoards(before, after);
  notes << "Changed:\n";
  PrintChanges(notes, changes);
  notes << done.applied.size() << " board(s) applied; " << FieldCount(changes)
        << " field(s) changed.\n";
  if (options.json)
    console.out << ImportDocument(source, destination, false, !changes.empty(), pairs, changes,
                                  S_OK, done.message, backup)
                       .dump(2)
                << "\n";
  // Changes made are a plain success; kExitPending is for dry runs.
  return kExitSuccess;
}

int RunExport(const CommonOptions& common, const ExportOptions& options, Console& console) {
  const std::string store = StorePath(options.store);
  const Place source = PlaceFrom(options.from, store);
  const Place destination = PlaceFrom(options.to, store);
  const auto fail = [&](const Failure& failure) {
    if (failure.message) console.err << *failure.message << "\n";
    console.err << "orvale: export failed: " << failure.text << "\n";
    return kExitFailure;
  };
  // Refused before the source is opened or the module loaded.
  if (destination.kind == PlaceKind::System)
    return fail(Failure{E_INVALIDARG, "export writes a file; to change the live system, use import", std::nullopt});

  std::string error;
  std::unique_ptr<PlaceObject> sourceObject;
  HRESULT status = PlaceObject::Make(source, true, &sourceObject, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  status = ReadSource(source, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  ModuleSession session;
  status = OpenSession(common, &session, &error);
  if (FAILED(status)) return fail(Failure{status, error, std::nullopt});

  console.out << "Export from " << source.Describe() << " to " << destination.Describe() << "\n";
  PreselectionChooser preselection;
  const auto progress = [&](const BoardPair& pair) {
    console.out << "exported " << pair.sourceLabel << "\n";
  };
  OperationReport report;
  Failure failure;
  // The two kinds are written differently: a .kce is changed in place by the module, while a
  // template is built elsewhere and then swapped in whole.
  if (destination.kind == PlaceKind::Kce) {
    // The provider's stream is written anew; other providers' streams stay.
    if (!RunInto(session, sourceObject->Object(), destination, preselection, progress, &report,
                 &failure, true))
      return fail(failure);
  } else {
    // A template file is written anew: in a scratch folder, then put in
    // place at once.
    ScratchFolder scratch;
    if (!scratch.Ready()) return fail(Failure{E_FAIL, scratch.Error(), std::nullopt});
    // Unlike the import's scratch copy, this one does not start from the destination's contents,
    // so boards from an older template do not carry over into the new one.
    Place fresh = destination;
    fresh.path = scratch.File(FileNameOf(destination.path));
    // The module writes only to the scratch path here, so a failure leaves an existing destination
    // file as it was.
    if (!RunInto(session, sourceObject->Object(), fresh, preselection, progress, &report, &failure))
      return fail(failure);
    std::string bytes;
    status = ReadWholeFile(fresh.path, &bytes, &error);
    // A run that left no file behind is accepted: bytes starts out empty, and the export goes on
    // to the replacement below. Other read errors stop before the destination is replaced.
    if (FAILED(status) && status != kFileNotFound) return fail(Failure{status, error, std::nullopt});
    status = ReplaceFileAtomically(destination.path, bytes, &error);
    if (FAILED(status)) return fail(Failure{status, error, std::nullopt});
  }
  console.out << report.applied.size() << " board(s) exported to " << destination.path << "\n";
  return kExitSuccess;
}

}  // namespace orvale
