// The description of an item, its conflict, and the application of the
// user's choices to the destination's boards (in memory; Save writes them).
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "board/BoardText.h"
#include "collections/CovpcConflictChoice.h"
#include "copier/BoardLabel.h"
#include "copier/cGpibCopier.h"
#include "core/ComObject.h"
#include "core/InterfaceHolder.h"
#include "core/ModuleResources.h"
#include "support/Status.h"
#include "support/Handles.h"
#include "support/StatusCodes.h"
#include "support/TaskMemory.h"

namespace {

// {2244D69F-75F1-451E-BE57-1C9EC8ADD6DA}: the type of every conflict.
constexpr GUID kConflictTypeId = {
    0x2244D69F, 0x75F1, 0x451E, {0xBE, 0x57, 0x1C, 0x9E, 0xC8, 0xAD, 0xD6, 0xDA}};
constexpr int32_t kConflictType = 1;
constexpr int32_t kChoiceFlags = 2;

// Whether a copy of a non-empty text came out null: the copy rules of the
// item record and the conflict choice leave a text that cannot be copied
// null without a word, which here would offer the user a choice without its
// board or its label.
bool CopyLost(BSTR copy, const WCHAR* original) { return !copy && original && original[0] != 0; }

// The host passes each of its sinks, and its conflict enumerator, as that
// object's own interface pointer in an IUnknown* argument. Those interfaces
// have no identifier to ask QueryInterface for: the pointer is called as
// the interface it is.
template <typename I>
I* HostObjectAs(IUnknown* object) {
  return static_cast<I*>(static_cast<void*>(object));
}

bool IndexWithin(int32_t index, const cGpibTarget& target) {
  return index >= 0 && index < target.count;
}

// The destination board keeps these fields when it receives a source
// board's settings (the board number apart, which the caller sets).
void CopyIdentityExceptNumber(BoardTemplate& to, const BoardTemplate& from) {
  to.prop49 = from.prop49;
  to.prop14 = from.prop14;
  to.prop57 = from.prop57;
  CopyBoardText(to.nameText, from.nameText);
  CopyBoardText(to.addressText, from.addressText);
  to.prop4B = from.prop4B;
}

}  // namespace

HRESULT STDMETHODCALLTYPE cGpibCopier::DescribeItem(const CKSIM* item, IUnknown* sink) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    if (!item || !sink || !IndexWithin(item->index, source)) return E_INVALIDARG;
    uint8_t number = 0;
    if (!BoardNumberOfItem(*item, &number)) return E_INVALIDARG;
    BoardTemplate record;
    std::memset(&record, 0, sizeof record);
    InitBoardTemplate(&record);
    source.FindBoard(number, &record);  // none: the defaults stay
    if (record.prop14 == kNoBoard) return E_INVALIDARG;
    // The same label goes twice; the sink keeps or frees it.
    const BSTR label = MakeBoardLabel(record);
    HostObjectAs<IpcDescriptionSink>(sink)->Describe(label, LoadProviderIcon(), &ownItem, label, 0);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE cGpibCopier::GetConflicts(const CKSIM* item, IUnknown* sink) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    if (!item || !sink) return E_INVALIDARG;
    if (destination.count == 0) return S_OK;
    if (!IndexWithin(item->index, source)) return E_INVALIDARG;

    const InterfaceHolder<CKSComObject<CovpcConflictChoice>> choice =
        MakeHeld<CovpcConflictChoice>();

    WCHAR text[kResourceTextSize];
    LoadResourceText(kStringUseSourceSettings, text);
    choice->Init(item, kConflictType, kConflictTypeId, text, 0, 0);
    if (CopyLost(choice->item.name, item->name) || CopyLost(choice->description, text))
      ks::tvk::ThrowStatus(E_OUTOFMEMORY);
    // Every conflict offers the same choices, one per destination board, in
    // board order: they are made once and shared.
    choice->ShareChoices(DestinationChoices());
    const int32_t partner = source.entries[item->index].partner;
    if (partner >= 0 && partner < destination.count)
      ks::tvk::ThrowIfFailed(choice->SelectChoice(destination.entries[partner].item, 0));
    // The reference that comes with the pointer goes to the sink.
    HostObjectAs<IpcConflictSink>(sink)->Report(HandOut<IpcConflict>(choice, IID_IpcConflict));
    return S_OK;
  });
}

ConflictChoiceList* cGpibCopier::DestinationChoices() {
  if (destinationChoices) return destinationChoices.get();
  InterfaceHolder<ConflictChoiceList> list = ConflictChoiceList::Create();
  list->Reserve(static_cast<size_t>(destination.count));
  const int32_t icon = static_cast<int32_t>(reinterpret_cast<intptr_t>(LoadProviderIcon()));
  for (int32_t j = 0; j < destination.count; ++j) {
    const TargetEntry& board = destination.entries[j];
    // A choice that lost its board's name would offer the user a list
    // without that board: the whole conflict fails instead.
    std::unique_ptr<ConflictChoiceEntry> entry = ConflictChoiceEntry::MakeLabelled(
        *board.item, [&] { return MakeBoardLabel(*board.board); }, icon, kChoiceFlags);
    list->Append(entry);
  }
  destinationChoices = std::move(list);
  return destinationChoices.get();
}

void cGpibCopier::ForgetDestinationChoices() noexcept { destinationChoices.ReleaseAndClear(); }

HRESULT STDMETHODCALLTYPE cGpibCopier::ApplyChoices(IEnumKSIM* items, IUnknown* conflicts, int32_t,
                                                    IUnknown* progress, int32_t) noexcept {
  ForgetDestinationChoices();
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    // Without a progress sink nothing is reported.
    IpcProgressSink* sink = HostObjectAs<IpcProgressSink>(progress);
    if (destination.count == 0) {
      if (!items) return E_INVALIDARG;
      return ApplyItems(items, sink);
    }
    if (!conflicts) return E_INVALIDARG;
    return ApplyConflicts(HostObjectAs<IpcConflictEnumerator>(conflicts), sink);
  });
}

// No destination boards to choose from: every item is copied as it is,
// under its own board number.
HRESULT cGpibCopier::ApplyItems(IEnumKSIM* items, IpcProgressSink* progress) {
  items->Reset();
  for (;;) {
    CKSIM record;
    uint32_t fetched = 0;
    const HRESULT next = items->Next(1, &record, &fetched);
    if (FAILED(next)) return next;
    if (next != S_OK || fetched != 1) return S_OK;
    uint8_t number = 0;
    // An item that names no board is passed over.
    if (BoardNumberOfItem(record, &number)) {
      if (!IndexWithin(record.index, source)) return E_INVALIDARG;
      const BoardTemplate copy = *source.entries[record.index].board;
      ks::tvk::ThrowIfFailed(destination.AddOrReplaceBoard(number, &copy));
      if (progress) progress->Applied(&record, nullptr);
    }
    if (cancelled.load()) return PC_E_CANCELLED;
  }
}

// The destination has boards: each resolved conflict writes its source
// board over the chosen destination board, which keeps its number and
// identity fields.
HRESULT cGpibCopier::ApplyConflicts(IpcConflictEnumerator* conflicts, IpcProgressSink* progress) {
  conflicts->Reset();
  for (;;) {
    InterfaceHolder<IpcConflict> conflict;
    uint32_t fetched = 0;
    const HRESULT next = conflicts->Next(1, conflict.put(), &fetched);
    if (FAILED(next)) return next;
    if (next != S_OK) return S_OK;
    // A conflict that is null, not a conflict choice, or has nothing
    // selected changes nothing.
    if (!conflict) continue;
    InterfaceHolder<IpcConflictChoice> choice;
    choice.QueryFrom(IID_IpcConflictChoice, conflict.get());
    if (!choice) continue;
    CKSIM sourceItem;
    CKSIM destinationItem;
    int32_t selected = -1;
    ks::tvk::ThrowIfFailed(conflict->GetItem(&sourceItem));
    ks::tvk::ThrowIfFailed(
        choice->GetSelectedChoice(&selected, &destinationItem, nullptr, nullptr, nullptr));
    if (selected < 0) continue;
    uint8_t number = 0;
    if (!BoardNumberOfItem(destinationItem, &number)) continue;
    if (!IndexWithin(sourceItem.index, source) || !IndexWithin(destinationItem.index, destination))
      return E_INVALIDARG;

    BoardTemplate& from = *source.entries[sourceItem.index].board;
    CopyIdentityExceptNumber(from, *destination.entries[destinationItem.index].board);
    from.boardNumber = number;
    const BoardTemplate copy = from;
    ks::tvk::ThrowIfFailed(destination.AddOrReplaceBoard(number, &copy));
    if (progress) progress->Applied(&sourceItem, &destinationItem);
  }
}
