/*
 * Reads the boards of any place into records sorted by board number. ReadBoards chooses the way by
 * the place's kind: a store's items are checked one by one, a template file is read section by
 * section, and a .kce file is parsed for the provider's stream, which is put in a scratch file and
 * then read as a template. A store item that lacks a field or repeats a number is a Failure, while
 * a template section that holds no board is passed over.
 */
#include "PlaceBoards.h"

#include <brivtel.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <memory>
#include <variant>

#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"
#include "host/Identifiers.h"
#include "orvale/KceFile.h"
#include "orvale/TextConversion.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace orvale {

namespace {

// A NUL ends a line just as a line break does, so a header cannot run across one.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Compares the first four letters without regard to case and leaves the rest open: gpib12 passes,
// and so does GPIBX, which HoldsBoard() must then judge.
bool StartsWithGpib(const std::string& name) {
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != "GPIB"[i]) return false;
  }
  return true;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sort is stable, so template boards that share a number keep the order of their sections.
void SortByNumber(std::vector<BoardRecord>* boards) {
  std::stable_sort(boards->begin(), boards->end(), [](const BoardRecord& a, const BoardRecord& b) {
    return a.Number() < b.Number();
  });
}

// `bytes` must be the content of the file at `path`: the section names are taken from the bytes,
// but the driver's library is given the path to read each board.
std::vector<BoardRecord> ReadTemplateFile(const std::string& path, const std::string& bytes) {
  std::vector<BoardRecord> boards;
  for (const std::string& section : SectionNames(bytes)) {
    if (!StartsWithGpib(section)) continue;
    BoardRecord record;
    GetBoardTemplate(section.c_str(), record.Raw(), path.c_str());
    if (record.HoldsBoard()) boards.push_back(record);
  }
  SortByNumber(&boards);
  return boards;
}

std::string ItemName(const GUID& id) {
  // The braced form takes 38 characters and a terminator, which fits in 48.
  char text[48];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

std::string PropertyText(uint32_t property) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(property));
  return text;
}

// A stored text that is null becomes an empty text, so the two look the same from here on.
FieldValue StoredValue(const ovs::PropertyValue& stored) {
  FieldValue value;
  if (const int32_t* number = std::get_if<int32_t>(&stored)) {
    value.number = *number;
  } else {
    const auto& text = std::get<std::optional<ovs::Text>>(stored);
    value.isText = true;
    value.text = text ? Utf8FromWide(*text) : std::string();
  }
  return value;
}

// One GPIB item of a store as a board: every stored field must be there and
// the board number must be one; the store's own values are kept too.
BoardRecord BoardOfItem(const std::string& storePath, const GUID& id,
                        const ovs::Properties& properties) {
  static const BoardField* const boardNumber = FindBoardField("boardNumber");
  // A function and not a string, so that the item's name is put together only when there is a
  // failure to report.
  const auto where = [&] { return storePath + ": the board item " + ItemName(id); };
  BoardRecord record;
  // Every value the item holds, fields and others, kept as it is (and
  // compared too); the properties come in order.
  record.stored.reserve(properties.size());
  for (const auto& [property, stored] : properties)
    record.stored.emplace_back(property, StoredValue(stored));
  for (const BoardField& field : BoardFields()) {
    // A field with property 0 is not looked up in the store, so its absence is no failure.
    if (field.property == 0) continue;
    const auto found = properties.find(field.property);
    if (found == properties.end())
      hostkit::Fail(hostkit::kInvalidData,
                    where() + " has no " + field.name + " (property " +
                        PropertyText(field.property) +
                        "), which the provider reads; set it with orvale system set or remove the "
                        "board");
    // The binary search relies on record.stored being in ascending property order, as the loop
    // above filled it. It cannot miss, because the property was just found in the same item.
    const FieldValue& value =
        std::lower_bound(record.stored.begin(), record.stored.end(), field.property,
                         [](const auto& kept, uint32_t property) { return kept.first < property; })
            ->second;
    // A value whose type does not fit the field's kind is not put in the field, but it stays in
    // record.stored. For boardNumber a text is refused just below.
    if (const int32_t* number = std::get_if<int32_t>(&found->second)) {
      if (field.kind != FieldKind::Text) record.SetFromStore(field, *number);
    } else if (field.kind == FieldKind::Text) {
      record.SetText(field, AnsiFromUtf8(value.text));
    }
    // The test for the field is by address, so FindBoardField must point into the same table that
    // BoardFields() gives. Numbers 0 and 255 pass; -1 and 256 fail.
    if (&field == boardNumber && (value.isText || value.number < 0 || value.number > 255))
      hostkit::Fail(hostkit::kInvalidData,
                    where() + ": its boardNumber is " +
                        (value.isText ? "a text" : std::to_string(value.number)) +
                        "; board numbers go from 0 to 255");
  }
  return record;
}

std::vector<BoardRecord> ReadSystem(const std::string& storePath, bool mustExist,
                                    const std::optional<std::string>* given) {
  if (mustExist && !hostkit::PathExists(storePath)) FailNoStore(storePath);
  ovs::Store store;
  const HRESULT status = given ? ovs::Store::OpenFile(storePath, *given, &store)
                               : ovs::Store::OpenFile(storePath, &store);
  if (FAILED(status)) {
    // The store's own message is preferred, and the general one is used only when there is none.
    const std::string message = ovs::LastErrorMessage();
    hostkit::Fail(status, message.empty() ? storePath + ": the store cannot be opened" : message);
  }
  std::vector<BoardRecord> boards;
  std::map<int, int> numbers;
  for (const ovs::SharedItem& item : store.SharedItems()) {
    if (!SameGuid(item.itemClass, kGpibInterfaceClassId)) continue;
    // Runs before HoldsBoard(), so an item with a missing field fails the whole read even if it
    // would hold no board.
    BoardRecord record = BoardOfItem(storePath, item.id, *item.properties);
    if (!record.HoldsBoard()) continue;
    // The second board of a number ends the read, and record.Name() in the message is that second
    // board's name. Items that hold no board were passed over above and do not count.
    if (++numbers[record.Number()] == 2)
      hostkit::Fail(hostkit::kInvalidData,
                    storePath + ": holds two boards numbered " + std::to_string(record.Number()) +
                        " (" + record.Name() +
                        "); a live system holds one board of each number "
                        "(orvale system remove --number " +
                        std::to_string(record.Number()) + " removes the first)");
    boards.push_back(std::move(record));
  }
  SortByNumber(&boards);
  return boards;
}

}  // namespace

// Gives the names in file order, and a name that occurs twice is given twice. Only the headers are
// looked at; keys and values are skipped.
std::vector<std::string> SectionNames(const std::string& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  // Skips a UTF-8 byte order mark, which would otherwise stand before the first "[" and hide that
  // section.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  // A UTF-16 or UTF-32 file is not read by the driver's library.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
      bytes.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0)
    return names;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && !IsLineEnd(bytes[end])) ++end;
    size_t first = at;
    while (first < end && IsBlank(bytes[first])) ++first;
    // The bracket must be the first character that is not blank, so "; [GPIB0]" is no header.
    if (first < end && bytes[first] == '[') {
      const size_t close = bytes.find(']', first);
      // The closing bracket must be on the same line; what follows it is ignored. In "[ GPIB0 ]
      // note" it is at index 8, the blanks at 1 and 7 are trimmed, and the five characters from
      // index 2 give GPIB0.
      if (close != std::string::npos && close < end) {
        size_t nameStart = first + 1;
        size_t nameEnd = close;
        while (nameStart < nameEnd && IsBlank(bytes[nameStart])) ++nameStart;
        while (nameEnd > nameStart && IsBlank(bytes[nameEnd - 1])) --nameEnd;
        if (nameEnd > nameStart) names.push_back(bytes.substr(nameStart, nameEnd - nameStart));
      }
    }
    // Steps over one line-end character. The LF of a CR LF pair then makes an empty line, which
    // adds nothing.
    at = end + 1;
  }
  return names;
}

// The driver's library takes a path, so the bytes go through a scratch file in the workspace.
// Empty input gives no boards and makes no file.
std::vector<BoardRecord> ReadTemplateBytes(const std::string& bytes, Workspace& workspace) {
  if (bytes.empty()) return {};
  const std::string path = workspace.NewFile("stream.tpl");
  Workspace::WriteScratch(path, bytes);
  return ReadTemplateFile(path, bytes);
}

// Exact only above the limit. Each section gives at most one board, so a section count within
// kMaxBoards already proves that the boards fit, and no scratch file is needed. With two sections
// too many, of which three hold no board, the full read gives kMaxBoards - 1.
size_t TemplateBoardCount(const std::string& bytes, Workspace& workspace) {
  size_t sections = 0;
  for (const std::string& name : SectionNames(bytes)) sections += StartsWithGpib(name) ? 1 : 0;
  if (sections <= kMaxBoards) return sections;
  return ReadTemplateBytes(bytes, workspace).size();
}

// `given` has three states: a null pointer means read the place now, a pointer to nullopt means
// the place was found not to exist, and a pointer to bytes means use them as its content. Without
// mustExist a missing file gives no boards.
std::vector<BoardRecord> ReadBoards(const Place& place, Workspace& workspace, bool mustExist,
                                    const std::optional<std::string>* given) {
  const auto missing = [&](const std::string& text) -> std::vector<BoardRecord> {
    if (mustExist) hostkit::Fail(hostkit::kFileNotFound, text);
    return {};
  };
  switch (place.kind) {
    case PlaceKind::System:
      if (given && !*given) return missing(place.path + ": no such store file");
      return ReadSystem(place.path, mustExist, given);
    case PlaceKind::File: {
      const std::optional<std::string> bytes = given ? *given : PlaceBytes(place);
      if (!bytes) return missing(place.path + ": no such file");
      return ReadTemplateFile(place.path, *bytes);
    }
    case PlaceKind::Kce: {
      const std::optional<std::string> bytes = given ? *given : PlaceBytes(place);
      if (!bytes) return missing(place.path + ": no such file");
      KceFile::Streams streams;
      std::string message;
      const HRESULT status = KceFile::Parse(*bytes, place.path, &streams, &message);
      if (FAILED(status)) hostkit::Fail(status, message);
      const auto stream = streams.find(kProviderDataId);
      // A .kce file without the provider's stream is a place with no boards, even with mustExist.
      if (stream == streams.end()) return {};
      return ReadTemplateBytes(std::string(stream->second.begin(), stream->second.end()),
                               workspace);
    }
  }
  return {};
}

std::optional<std::string> PlaceBytes(const Place& place) {
  switch (place.kind) {
    case PlaceKind::System:
      return hostkit::ReadWholeFileIfThere(
          place.path, hostkit::ReadLimit{ovs::kMaxStoreFileBytes, "a store file"});
    case PlaceKind::Kce:
      return hostkit::ReadWholeFileIfThere(place.path,
                                           hostkit::ReadLimit{kMaxKceFileBytes, "a .kce file"});
    case PlaceKind::File: break;
  }
  return hostkit::ReadWholeFileIfThere(place.path);
}

void CheckBoardCount(const Place& place, size_t count, const std::string& role) {
  // Exactly kMaxBoards is still accepted.
  if (count <= kMaxBoards) return;
  hostkit::Fail(hostkit::kInvalidData, place.Describe() + ": holds " + std::to_string(count) +
                                           " boards; the provider takes at most " +
                                           std::to_string(kMaxBoards) + " boards in " + role);
}

void FailNoStore(const std::string& storePath) {
  hostkit::Fail(hostkit::kFileNotFound,
                storePath + ": no such store file (orvale system add --number N --store " +
                    storePath + " makes one; --store FILE or $ORVALE_STORE names another)");
}

}  // namespace orvale
