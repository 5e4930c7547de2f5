#include "PlaceBoards.h"

#include <brivtel.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <variant>

#include "ScratchFolder.h"
#include "host/Identifiers.h"
#include "orvale/AtomicFile.h"
#include "orvale/KceFile.h"
#include "orvale/TextConversion.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace orvale {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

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

void SortByNumber(std::vector<BoardRecord>* boards) {
  std::stable_sort(boards->begin(), boards->end(),
                   [](const BoardRecord& a, const BoardRecord& b) { return a.Number() < b.Number(); });
}

HRESULT ReadTemplateFile(const std::string& path, const std::string& bytes,
                         std::vector<BoardRecord>* boards) {
  for (const std::string& section : SectionNames(bytes)) {
    if (!StartsWithGpib(section)) continue;
    BoardRecord record;
    GetBoardTemplate(section.c_str(), record.Raw(), path.c_str());
    if (record.HoldsBoard()) boards->push_back(record);
  }
  SortByNumber(boards);
  return S_OK;
}

HRESULT ReadSystem(const std::string& storePath, bool mustExist, std::vector<BoardRecord>* boards,
                   std::string* error) {
  if (mustExist && !PathExists(storePath)) {
    *error = storePath + ": no such store file";
    return kFileNotFound;
  }
  ovs::Store store;
  const HRESULT status = ovs::Store::OpenFile(storePath, &store);
  if (FAILED(status)) {
    *error = ovs::LastErrorMessage();
    if (error->empty()) *error = storePath + ": the store cannot be opened";
    return status;
  }
  for (const ovs::ItemView& item : store.Items()) {
    if (!SameGuid(item.itemClass, kGpibInterfaceClassId)) continue;
    BoardRecord record;
    for (const BoardField& field : BoardFields()) {
      if (field.property == 0) continue;
      const auto found = item.properties.find(field.property);
      if (found == item.properties.end()) continue;
      if (const int32_t* number = std::get_if<int32_t>(&found->second)) {
        if (field.kind != FieldKind::Text) record.SetFromStore(field, *number);
      } else if (field.kind == FieldKind::Text) {
        const auto& text = std::get<std::optional<ovs::Text>>(found->second);
        record.SetText(field, text ? AnsiFromUtf8(Utf8FromWide(*text)) : std::string());
      }
    }
    if (record.HoldsBoard()) boards->push_back(record);
  }
  SortByNumber(boards);
  return S_OK;
}

}  // namespace

std::vector<std::string> SectionNames(const std::string& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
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
    if (first < end && bytes[first] == '[') {
      const size_t close = bytes.find(']', first);
      if (close != std::string::npos && close < end) {
        size_t nameStart = first + 1;
        size_t nameEnd = close;
        while (nameStart < nameEnd && IsBlank(bytes[nameStart])) ++nameStart;
        while (nameEnd > nameStart && IsBlank(bytes[nameEnd - 1])) --nameEnd;
        if (nameEnd > nameStart) names.push_back(bytes.substr(nameStart, nameEnd - nameStart));
      }
    }
    at = end + 1;
  }
  return names;
}

HRESULT ReadTemplateBytes(const std::string& bytes, std::vector<BoardRecord>* boards,
                          std::string* error) {
  if (bytes.empty()) return S_OK;
  ScratchFolder scratch;
  if (!scratch.Ready()) {
    *error = scratch.Error();
    return E_FAIL;
  }
  const std::string path = scratch.File("stream.tpl");
  const HRESULT status = ReplaceFileAtomically(path, bytes, error);
  if (FAILED(status)) return status;
  return ReadTemplateFile(path, bytes, boards);
}

HRESULT ReadBoards(const Place& place, bool mustExist, std::vector<BoardRecord>* boards,
                   std::string* error) {
  boards->clear();
  std::string message;
  HRESULT status = S_OK;
  switch (place.kind) {
    case PlaceKind::System:
      status = ReadSystem(place.path, mustExist, boards, &message);
      break;
    case PlaceKind::File: {
      std::string bytes;
      status = ReadWholeFile(place.path, &bytes, &message);
      if (status == kFileNotFound) {
        if (!mustExist) return S_OK;
        message = place.path + ": no such file";
      } else if (SUCCEEDED(status)) {
        status = ReadTemplateFile(place.path, bytes, boards);
      }
      break;
    }
    case PlaceKind::Kce: {
      std::unique_ptr<KceFile> kce;
      status = KceFile::Open(place.path, mustExist, &kce, &message);
      if (SUCCEEDED(status)) {
        const std::optional<Bytes> stream = kce->Provider()->Stored(kProviderDataId);
        if (stream)
          status = ReadTemplateBytes(std::string(stream->begin(), stream->end()), boards, &message);
      }
      break;
    }
  }
  if (FAILED(status) && error) *error = message;
  if (FAILED(status)) boards->clear();
  return status;
}

}  // namespace orvale
