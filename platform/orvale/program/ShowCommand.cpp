// show: the boards of a place, as a table or one JSON document.
#include <nlohmann/json.hpp>

#include <iomanip>
#include <ostream>

#include "BoardChanges.h"
#include "BoardChooser.h"
#include "CommandBoundary.h"
#include "Commands.h"
#include "PlaceBoards.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Statuses.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

// Text already as wide as `width` comes back uncut, so a long value pushes its line out instead of
// losing characters.
std::string Pad(std::string text, size_t width) {
  // Pads by characters, not bytes, so that names in UTF-8 line up.
  size_t characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is 0xC3 0xA9, two
  // bytes but one character.
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// Every field of a board, in the record's order, with its value.
Json FieldsDocument(const BoardRecord& board) {
  // An ordered_json object keeps the order of insertion; a plain json object would sort the fields
  // by name.
  Json fields = Json::object();
  for (const BoardField& field : BoardFields()) {
    const FieldValue value = ValueOf(board, field);
    fields[field.name] = value.isText ? Json(value.text) : Json(value.number);
  }
  return fields;
}

// Every field of a board, one a line.
void PrintFields(std::ostream& out, const BoardRecord& board) {
  out << board.Name() << " (" << ValueOf(board, *FindBoardField("nameText")).text << ")\n";
  for (const BoardField& field : BoardFields()) {
    std::string name = field.name;
    // A field prop57 at offset 227 reads "prop57 (227)", 12 characters, and gets 8 spaces up to
    // the value.
    name += " (" + std::to_string(field.offset) + ")";
    out << "  " << Pad(name, 20) << ShowValue(ValueOf(board, field)) << "\n";
  }
}

int Show(const ShowOptions& options, Console& console) {
  const Place place = PlaceFrom(options.place, StorePath(options.store));
  Workspace workspace;
  // With mustExist true a missing place ends in a Failure, so an empty list below means a place
  // that is there and holds no boards.
  std::vector<BoardRecord> boards = ReadBoards(place, workspace, true);
  if (options.board) {
    const std::string wanted = UpperName(*options.board);
    std::vector<BoardRecord> one;
    // All boards of that name are kept, not just the first.
    for (const BoardRecord& board : boards)
      if (board.Name() == wanted) one.push_back(board);
    // The failure lists the names that could have been asked for, or "none", so `boards` must stay
    // whole until this check is over.
    if (one.empty()) {
      std::string names;
      for (const BoardRecord& board : boards) names += (names.empty() ? "" : ", ") + board.Name();
      hostkit::Fail(hostkit::kFileNotFound,
                    place.Describe() + " holds no board " + *options.board +
                        " (its boards: " + (names.empty() ? std::string("none") : names) + ")");
    }
    boards = std::move(one);
  }
  // Looked up once for both the document and the table; the results are dereferenced unchecked, so
  // these names must stay in the field table.
  const BoardField& name = *FindBoardField("nameText");
  const BoardField& address = *FindBoardField("addressText");
  const BoardField& prop57 = *FindBoardField("prop57");
  const BoardField& prop14 = *FindBoardField("prop14");
  const BoardField& prop4B = *FindBoardField("prop4B");

  // Tested before the text forms, so JSON wins over `all`, and its entries carry every field
  // whether or not `all` was given.
  if (options.json) {
    Json document = Json::object();
    document["format"] = "orvale-show";
    document["version"] = 1;
    document["place"] = place.Argument();
    document["kind"] = place.KindName();
    Json list = Json::array();
    for (const BoardRecord& board : boards) {
      Json entry = Json::object();
      entry["board"] = board.Name();
      entry["number"] = board.Number();
      entry["name"] = ValueOf(board, name).text;
      entry["address"] = ValueOf(board, address).text;
      entry["prop57"] = board.Number(prop57);
      entry["prop14"] = board.Number(prop14);
      entry["prop4B"] = board.Number(prop4B);
      entry["fields"] = FieldsDocument(board);
      list.push_back(std::move(entry));
    }
    document["boards"] = std::move(list);
    console.out << document.dump(2) << "\n";
    return kExitSuccess;
  }

  // A chosen board is printed in full even without `all`; the table is for the plain listing only.
  if (options.board || options.all) {
    console.out << place.Describe() << ":\n";
    for (const BoardRecord& board : boards) PrintFields(console.out, board);
    return kExitSuccess;
  }
  console.out << place.Describe() << ": " << boards.size() << " board(s)\n";
  if (boards.empty()) return kExitSuccess;
  // Starts at the length of the heading "name", so the column never gets narrower than its title.
  size_t nameWidth = 4;
  for (const BoardRecord& board : boards) {
    const std::string text = ValueOf(board, name).text;
    size_t characters = 0;
    // Counted by characters as Pad does; a width in bytes would make the column too wide for names
    // with accents.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    nameWidth = std::max(nameWidth, characters);
  }
  // Headings and rows must use the same widths to line up. "prop57 (227)" takes 12 of its 14
  // characters, which leaves a gap of two; the last column needs no padding.
  console.out << Pad("board", 8) << Pad("name", nameWidth + 2) << Pad("address", 17)
              << Pad("prop57 (227)", 14) << Pad("prop14 (106)", 14) << "prop4B (108)\n";
  for (const BoardRecord& board : boards) {
    console.out << Pad(board.Name(), 8) << Pad(ValueOf(board, name).text, nameWidth + 2)
                << Pad(ValueOf(board, address).text, 17)
                << Pad(std::to_string(board.Number(prop57)), 14)
                << Pad(std::to_string(board.Number(prop14)), 14) << board.Number(prop4B) << "\n";
  }
  return kExitSuccess;
}

}  // namespace

int RunShow(const CommonOptions&, const ShowOptions& options, Console& console) {
  // Show runs inside RunCommand, which receives the JSON choice too; its exit code is returned
  // from the lambda, and its Failures leave the lambda as exceptions.
  return RunCommand(CommandRun{"show", "orvale-show", options.json, nullptr}, console,
                    [&]() { return Show(options, console); });
}

}  // namespace orvale
