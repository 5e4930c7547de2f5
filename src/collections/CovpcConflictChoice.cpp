/*
 * Adds a list of alternatives and a selection to a conflict. The selection is kept as a copy of an
 * item, not as an index, and is matched against the list whenever an index, label or flags are
 * wanted. GetFlags goes through GetSelectedChoice, which finds the index and leaves the copying to
 * GetChoice. The list may be shared between conflict choices, so AddChoice works on a private one
 * and installs it last.
 */
#include "CovpcConflictChoice.h"

#include <memory>
#include <utility>

#include "CollectionBoundary.h"
#include "support/TaskMemory.h"

#if defined(_WIN32) && !defined(_WIN64)
// With 4-byte pointers, 4294967295 / 4 rounds down to 1073741823.
static_assert(ModuleVector<ConflictChoiceEntry*>::kMaxSize == 1073741823u,
              "the largest 32-bit byte count over a pointer");
#endif

CovpcConflictChoice::~CovpcConflictChoice() {
  choices.ReleaseAndClear();
  selected.Clear();
}

// Both bases declare these operations, and the conflict's versions override only those of its own
// base. Forwarding from here makes calls through either table end in the same code.
HRESULT CovpcConflictChoice::GetItem(CKSIM* item) noexcept { return CovpcConflict::GetItem(item); }
HRESULT CovpcConflictChoice::GetType(int32_t* out) noexcept { return CovpcConflict::GetType(out); }
HRESULT CovpcConflictChoice::GetDescription(BSTR* out) noexcept {
  return CovpcConflict::GetDescription(out);
}
HRESULT CovpcConflictChoice::GetParam(int32_t* out) noexcept {
  return CovpcConflict::GetParam(out);
}
HRESULT CovpcConflictChoice::GetTypeId(GUID* out) noexcept { return CovpcConflict::GetTypeId(out); }
HRESULT CovpcConflictChoice::SetTypeId(GUID value) noexcept {
  return CovpcConflict::SetTypeId(value);
}
HRESULT CovpcConflictChoice::GetTag(int32_t* out) noexcept { return CovpcConflict::GetTag(out); }
HRESULT CovpcConflictChoice::SetTag(int32_t value) noexcept { return CovpcConflict::SetTag(value); }

HRESULT CovpcConflictChoice::IsResolved() noexcept {
  // Only the record is tested, not the list: a selected item that no entry holds counts as
  // resolved, although SelectedIndex gives -1 for it.
  return CollectionBoundary([&]() -> HRESULT { return selected.IsEmpty() ? S_FALSE : S_OK; });
}

HRESULT CovpcConflictChoice::GetFlags(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = flags;
    // With no matching entry the call still succeeds, through the empty choice whose flags are 0,
    // and the conflict's own flags stand. Own flags 4 and entry flags 3 give 7.
    int32_t selectedFlags = 0;
    IpcConflictChoice* self = this;
    if (SUCCEEDED(self->GetSelectedChoice(nullptr, nullptr, nullptr, nullptr, &selectedFlags)))
      *out |= selectedFlags;
    return S_OK;
  });
}

HRESULT CovpcConflictChoice::GetChoiceCount(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = static_cast<int32_t>(ChoiceCount());
    return S_OK;
  });
}

HRESULT CovpcConflictChoice::GetChoice(int32_t index, CKSIM* item, BSTR* text, int32_t* icon,
                                       int32_t* entryFlags) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    // The sign is tested before the cast, since -1 as a size_t would exceed any count. With three
    // choices, -1 to 2 pass, while -2 and 3 are refused.
    if (index < -1 || (index >= 0 && static_cast<size_t>(index) >= ChoiceCount()))
      return E_INVALIDARG;
    // Index -1 is the empty choice, valid even when the list is empty.
    const ConflictChoiceEntry none;
    const ConflictChoiceEntry& source = index == -1 ? none : *Choice(index);
    if (item) CopyWholeRecord(*item, source.item);
    if (text) {
      try {
        *text = ks::tvk::BstrAllocOrThrow(source.text);
      } catch (...) {
        // The record was already copied, so it is emptied again: a failed call leaves the caller
        // no name to free.
        if (item) item->Clear();
        throw;
      }
    }
    if (icon) *icon = source.icon;
    if (entryFlags) *entryFlags = source.flags;
    return S_OK;
  });
}

int32_t CovpcConflictChoice::SelectedIndex() const noexcept {
  if (selected.IsEmpty()) return -1;
  // Items are compared by value and the first match wins, so of two entries with equal items the
  // later one is never reported as selected.
  for (size_t i = 0; i < ChoiceCount(); ++i)
    if (Choice(i)->item == selected) return static_cast<int32_t>(i);
  return -1;
}

HRESULT CovpcConflictChoice::GetSelectedChoice(int32_t* index, CKSIM* item, BSTR* text,
                                               int32_t* icon, int32_t* entryFlags) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    const int32_t found = SelectedIndex();
    // Stored before the copying starts, so the index is valid even when GetChoice then fails.
    if (index) *index = found;
    IpcConflictChoice* self = this;
    return self->GetChoice(found, item, text, icon, entryFlags);
  });
}

HRESULT CovpcConflictChoice::SelectChoice(const CKSIM* item, int32_t) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    // A copy that fails leaves nothing selected.
    if (item)
      CopyWholeRecord(selected, *item);
    else
      selected.Clear();
    return S_OK;
  });
}

HRESULT CovpcConflictChoice::AddChoice(const CKSIM* item, const WCHAR* text, int32_t icon,
                                       int32_t entryFlags) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!item) return E_POINTER;
    // Owned here until the list holds it, so no failure leaves it behind.
    std::unique_ptr<ConflictChoiceEntry> entry =
        ConflictChoiceEntry::Make(*item, text, icon, entryFlags);
    // A list of its own: a new one, the one it holds alone, or a copy of
    // one it shares. Until it holds the entry, what this offers is as it was.
    InterfaceHolder<ConflictChoiceList> list;
    // IsShared has to be asked before `list` takes its own reference, which would make every list
    // look shared.
    if (!choices)
      list = ConflictChoiceList::Create();
    else if (choices->IsShared())
      list = choices->Copy();
    else
      list = choices;
    list->Append(entry);
    choices = std::move(list);
    return S_OK;
  });
}

const InterfaceMapEntry* CovpcConflictChoice::GetInterfaceMap() {
  // The conflict's map counts offsets from the start of the conflict part, so the chain entry
  // carries where that part lies in this object.
  static const ChainData conflictPart{
      static_cast<int32_t>(InterfaceOffset<CovpcConflict, CovpcConflictChoice>()),
      &CovpcConflict::GetInterfaceMap};
  static const InterfaceMapEntry map[] = {
      OffsetEntry(IID_IpcConflictChoice, InterfaceOffset<IpcConflictChoice, CovpcConflictChoice>()),
      ChainEntry(conflictPart),
      EndEntry(),
  };
  return map;
}
