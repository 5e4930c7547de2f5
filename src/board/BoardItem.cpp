#include "BoardItem.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "board/BoardProperties.h"
#include "board/BoardText.h"
#include "core/InterfaceHolder.h"
#include "host/Identifiers.h"
#include "support/ModuleMemory.h"
#include "support/Status.h"
#include "support/Handles.h"
#include "support/osdep/AnsiToWide.h"

namespace {

// How a field's store value becomes its bytes in the record.
enum class FieldKind {
  Byte,           // the low byte
  FlagIfOne,      // 1 if the value is 1, else 0
  FlagIfNonZero,  // 1 if the value is not 0, else 0
  Int32,          // the value
  Text,           // a 100-byte narrow text
};

struct FieldSpec {
  uint32_t property;
  size_t offset;
  FieldKind kind;
};

constexpr size_t kTextField = sizeof(BoardTemplate::nameText);

// Every stored field, in the order the store is read and written.
constexpr FieldSpec kStoredFields[] = {
    {kPropertyBoardNumber, offsetof(BoardTemplate, boardNumber), FieldKind::Byte},
    {kPropertyProp14, offsetof(BoardTemplate, prop14), FieldKind::Byte},
    {kPropertyProp47Flag, offsetof(BoardTemplate, prop47Flag), FieldKind::FlagIfOne},
    {kPropertyNameText, offsetof(BoardTemplate, nameText), FieldKind::Text},
    {kPropertyProp49, offsetof(BoardTemplate, prop49), FieldKind::Int32},
    {kPropertyProp4AFlag, offsetof(BoardTemplate, prop4AFlag), FieldKind::FlagIfOne},
    {kPropertyProp4B, offsetof(BoardTemplate, prop4B), FieldKind::Byte},
    {kPropertyProp4C, offsetof(BoardTemplate, prop4C), FieldKind::Byte},
    {kPropertyProp4DFlag, offsetof(BoardTemplate, prop4DFlag), FieldKind::FlagIfOne},
    {kPropertyProp4EFlag, offsetof(BoardTemplate, prop4EFlag), FieldKind::FlagIfOne},
    {kPropertyProp4FFlag, offsetof(BoardTemplate, prop4FFlag), FieldKind::FlagIfOne},
    {kPropertyProp50Flag, offsetof(BoardTemplate, prop50Flag), FieldKind::FlagIfOne},
    {kPropertyAddressText, offsetof(BoardTemplate, addressText), FieldKind::Text},
    {kPropertyProp52, offsetof(BoardTemplate, prop52), FieldKind::Byte},
    {kPropertyProp53, offsetof(BoardTemplate, prop53), FieldKind::Byte},
    {kPropertyProp54, offsetof(BoardTemplate, prop54), FieldKind::Byte},
    {kPropertyProp55, offsetof(BoardTemplate, prop55), FieldKind::Byte},
    {kPropertyProp56Flag, offsetof(BoardTemplate, prop56Flag), FieldKind::FlagIfNonZero},
    {kPropertyProp57, offsetof(BoardTemplate, prop57), FieldKind::Int32},
    {kPropertyProp58Flag, offsetof(BoardTemplate, prop58Flag), FieldKind::FlagIfOne},
    {kPropertyProp59, offsetof(BoardTemplate, prop59), FieldKind::Byte},
    {kPropertyProp5A, offsetof(BoardTemplate, prop5A), FieldKind::Byte},
};

// Narrows `text` (null counts as empty) into the 100-byte `field`: the
// conversion is asked how many bytes the whole text needs, a text that needs
// more than the field holds is cut to whole characters that fit with the
// terminator, and a conversion that fails leaves an empty text. Only the
// text and its terminator are written.
void NarrowIntoField(const WCHAR* text, char* field) {
  char narrow[kTextField];
  narrow[0] = '\0';
  if (text && text[0] != 0) {
    const int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need > 0) {
      const int size = std::min(need, static_cast<int>(sizeof narrow));
      ks::tvk::osdep::NarrowIntoBuffer(text, narrow, size);
    }
  }
  std::memcpy(field, narrow, std::strlen(narrow) + 1);
}

void ReadField(IOvsItem* item, const FieldSpec& field, unsigned char* record) {
  unsigned char* at = record + field.offset;
  if (field.kind == FieldKind::Text) {
    ks::tvk::TaskText text;
    if (FAILED(item->GetText(field.property, text.put()))) ks::tvk::ThrowStatus(E_FAIL);
    NarrowIntoField(text.get(), reinterpret_cast<char*>(at));
    return;
  }
  int32_t value = 0;
  if (FAILED(item->GetInt(field.property, &value))) ks::tvk::ThrowStatus(E_FAIL);
  switch (field.kind) {
    case FieldKind::Byte: *at = static_cast<unsigned char>(value & 0xFF); break;
    case FieldKind::FlagIfOne: *at = value == 1 ? 1 : 0; break;
    case FieldKind::FlagIfNonZero: *at = value != 0 ? 1 : 0; break;
    case FieldKind::Int32: std::memcpy(at, &value, sizeof value); break;
    case FieldKind::Text: break;
  }
}

HRESULT WriteField(IOvsItem* item, const FieldSpec& field, const unsigned char* record) {
  const unsigned char* at = record + field.offset;
  switch (field.kind) {
    case FieldKind::Byte:
    case FieldKind::FlagIfOne:
    case FieldKind::FlagIfNonZero: return item->SetInt(field.property, static_cast<int32_t>(*at));
    case FieldKind::Int32: {
      int32_t value = 0;
      std::memcpy(&value, at, sizeof value);
      return item->SetInt(field.property, value);
    }
    case FieldKind::Text: {
      // A text without a terminator counts as its first 99 characters.
      const char* text = reinterpret_cast<const char*>(at);
      const char* end = text + BoardTextLength(text);
      WCHAR* first = nullptr;
      WCHAR* last = nullptr;
      ks::tvk::osdep::AnsiToWide(text, end, "", &first, &last);
      const ks::tvk::ModuleBlock wide(first);
      return item->SetText(field.property, first);
    }
  }
  return E_FAIL;
}

}  // namespace

HRESULT ReadBoardFromItem(IOvsItem* item, BoardTemplate* record) {
  if (!item || !record) ks::tvk::ThrowStatus(E_FAIL);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(record);
  for (const FieldSpec& field : kStoredFields) ReadField(item, field, bytes);
  return S_OK;
}

HRESULT WriteBoardToItem(IOvsItem* item, const BoardTemplate* record) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    if (!item || !record) return E_FAIL;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    for (const FieldSpec& field : kStoredFields) {
      const HRESULT status = WriteField(item, field, bytes);
      // The first failed write is answered, so the save discards the half-written board.
      if (FAILED(status)) return status;
    }
    return S_OK;
  });
}

IOvsItem* FindBoardItem(IOvsConfiguration* configuration, int32_t boardNumber) noexcept {
  return ks::tvk::CallOrFallback<IOvsItem*>(nullptr, [&]() -> IOvsItem* {
    if (!configuration) return nullptr;
    InterfaceHolder<IOvsIdEnumerator> ids;
    {
      InterfaceHolder<IOvsQuery> query;
      if (FAILED(configuration->CreateQuery(kGpibInterfaceClassId, 1, 0, query.put())) || !query)
        return nullptr;
      // Without its condition the query would find every board.
      if (FAILED(query->AddCondition(kPropertyBoardNumber, boardNumber))) return nullptr;
      if (FAILED(configuration->RunQuery(query.get(), ids.put())) || !ids) return nullptr;
    }
    GUID id{};
    uint32_t fetched = 0;
    // Only S_OK with one identifier counted delivers it; S_FALSE (none
    // left), a failure or any other answer leaves `id` unfilled.
    if (ids->Next(1, &id, &fetched) != S_OK || fetched != 1) return nullptr;
    InterfaceHolder<IOvsItem> item;
    if (FAILED(configuration->OpenItem(id, item.put()))) return nullptr;
    return item.Detach();
  });
}
