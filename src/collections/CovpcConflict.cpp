/*
 * Stores the values of one conflict, filled in by Init, and hands them to the host through getters
 * that turn a failed copy into an HRESULT. The item and the description go out as copies, so the
 * caller's and the conflict's own are freed independently. Only the type id and the tag have
 * setters for the host.
 */
#include "CovpcConflict.h"

#include "CollectionBoundary.h"
#include "support/TaskMemory.h"

CovpcConflict::~CovpcConflict() {
  if (description) ks::tvk::BstrFreeHeld(&description);
  description = nullptr;
  item.Clear();
}

void CovpcConflict::Init(const CKSIM* source, int32_t newType, GUID newTypeId, const WCHAR* text,
                         int32_t newParam, int32_t newFlags) {
  // The item comes first because its copy can throw: the other values are then still the earlier
  // ones.
  if (source)
    item = *source;
  else
    item.Clear();
  typeId = newTypeId;
  type = newType;
  if (description) ks::tvk::BstrFreeHeld(&description);
  // Unlike GetDescription, this uses the allocation that does not throw, so a conflict without its
  // text is still usable.
  description = ks::tvk::BstrAlloc(text);
  param = newParam;
  flags = newFlags;
}

HRESULT CovpcConflict::GetItem(CKSIM* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    CopyWholeRecord(*out, item);
    return S_OK;
  });
}

HRESULT CovpcConflict::GetType(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = type;
    return S_OK;
  });
}

// A plain conflict keeps no selection to judge by; CovpcConflictChoice overrides this with an
// answer taken from its own.
HRESULT CovpcConflict::IsResolved() noexcept { return E_NOTIMPL; }

HRESULT CovpcConflict::GetDescription(BSTR* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    // A separate copy for the caller, who frees it.
    *out = nullptr;
    *out = ks::tvk::BstrAllocOrThrow(description);
    return S_OK;
  });
}

HRESULT CovpcConflict::GetParam(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = param;
    return S_OK;
  });
}

HRESULT CovpcConflict::GetTypeId(GUID* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = typeId;
    return S_OK;
  });
}

HRESULT CovpcConflict::SetTypeId(GUID value) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    typeId = value;
    return S_OK;
  });
}

HRESULT CovpcConflict::GetFlags(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = flags;
    return S_OK;
  });
}

HRESULT CovpcConflict::GetTag(int32_t* out) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    if (out) *out = tag;
    return S_OK;
  });
}

HRESULT CovpcConflict::SetTag(int32_t value) noexcept {
  return CollectionBoundary([&]() -> HRESULT {
    tag = value;
    return S_OK;
  });
}

// CovpcConflictChoice chains to this map, so an entry added here is reached through conflict
// choices too.
const InterfaceMapEntry* CovpcConflict::GetInterfaceMap() {
  static const InterfaceMapEntry map[] = {
      OffsetEntry(IID_IpcConflict, InterfaceOffset<IpcConflict, CovpcConflict>()),
      EndEntry(),
  };
  return map;
}
