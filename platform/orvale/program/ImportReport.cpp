/*
 * Gives an import's result in two forms: indented text for a person and one JSON document for a
 * program. PrintDryRun frames what PrintChanges lists and takes its field total from FieldCount,
 * while WriteImportDocument works from the whole report and puts null where an optional part is
 * not there. The functions keep no state between calls and write only to the stream they are
 * handed.
 */
#include "ImportReport.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

#include "StatusText.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

// A field without a value becomes null, which stays distinct from an empty text and from the
// number 0.
Json JsonValue(const std::optional<FieldValue>& value) {
  if (!value) return nullptr;
  if (value->isText) return value->text;
  return value->number;
}

}  // namespace

std::string PairText(const BoardPair& pair) {
  return pair.sourceLabel + " -> " +
         (pair.destination ? pair.destinationLabel : std::string("(left out)"));
}

void PrintChanges(std::ostream& out, const std::vector<BoardChange>& changes) {
  // A board at a time: its fields are many short pieces.
  std::string text;
  for (const BoardChange& change : changes) {
    const std::string& name = change.nameAfter.empty() ? change.nameBefore : change.nameAfter;
    text.assign("  ").append(change.board).append(" (").append(name).append(")\n");
    for (const FieldChange& field : change.fields) {
      text.append("    ").append(field.field);
      // Pads names to 12 columns so that the values line up: boardNumber has 11 characters and
      // gets one space here, then the separating space below. The size test must come first
      // because 12 - size() is unsigned and would wrap to a huge count for a longer name.
      if (field.field.size() < 12) text.append(12 - field.field.size(), ' ');
      text.append(" ").append(ShowValue(field.before)).append(" -> ");
      text.append(ShowValue(field.after)).append("\n");
    }
    out << text;
  }
}

void PrintDryRun(std::ostream& out, const std::vector<BoardChange>& changes) {
  if (changes.empty()) {
    out << "Nothing would change.\n";
    return;
  }
  out << "Would change:\n";
  PrintChanges(out, changes);
  out << FieldCount(changes) << " field(s) of " << changes.size()
      << " board(s) would change; nothing was written.\n";
}

size_t FieldCount(const std::vector<BoardChange>& changes) {
  size_t count = 0;
  for (const BoardChange& change : changes) count += change.fields.size();
  return count;
}

void WriteImportDocument(std::ostream& out, const ImportReport& report, HRESULT status,
                         const std::string& format) {
  Json document = Json::object();
  document["format"] = format;
  document["version"] = 1;
  document["source"] = report.source.Argument();
  document["destination"] = report.destination.Argument();
  document["dry_run"] = report.dryRun;
  // Also true in a dry run that lists changes, so dry_run must be read along with it.
  document["changed"] = !report.changes.empty();
  // Both arms are made Json because ?: needs one common type. The path is turned into UTF-8
  // because dump() throws on text that is not.
  document["backup"] = report.backup ? Json(Utf8FromAnsi(report.backup->path)) : Json(nullptr);
  Json pairList = Json::array();
  for (const BoardPair& pair : report.pairs) {
    Json entry = Json::object();
    entry["source"] = pair.source;
    entry["destination"] = pair.destination ? Json(*pair.destination) : Json(nullptr);
    pairList.push_back(std::move(entry));
  }
  document["pairs"] = std::move(pairList);
  document["unpaired"] = report.unpaired;
  Json changeList = Json::array();
  for (const BoardChange& change : report.changes) {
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
  document["message"] = report.message ? Json(*report.message) : Json(nullptr);
  out << document.dump(2) << "\n";
}

}  // namespace orvale
