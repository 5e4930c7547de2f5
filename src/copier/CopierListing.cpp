// The item listing and the pairing of the source's boards with the
// destination's.
#include <cstdio>

#include "collections/CovpEnumKSIMOnSTL.h"
#include "collections/ItemVector.h"
#include "copier/cGpibCopier.h"
#include "core/ComObject.h"
#include "host/Identifiers.h"
#include "support/Status.h"
#include "support/StatusCodes.h"

namespace {

// The item of a source board: "GPIB<n>", a null identifier, the board's
// position, the GPIB class, no extra.
void MakeSourceItem(const BoardTemplate& board, int32_t position, CKSIM* item) {
  WCHAR name[16];
  char narrow[16];
  const int length = std::snprintf(narrow, sizeof narrow, "GPIB%d", board.boardNumber);
  for (int i = 0; i <= length; ++i) name[i] = static_cast<WCHAR>(narrow[i]);
  item->Clear();
  item->name = SysAllocString(name);
  // An item without its name names no board to the host.
  if (!item->name) ks::tvk::ThrowStatus(E_OUTOFMEMORY);
  item->index = position;
  item->classId = kGpibInterfaceClassId;
}

}  // namespace

HRESULT STDMETHODCALLTYPE cGpibCopier::ListItems(IEnumKSIM** out) {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    ItemVector* made = new (std::nothrow) ItemVector();
    if (!made) return E_OUTOFMEMORY;
    struct VectorOwner {
      ItemVector* p;
      ~VectorOwner() { delete p; }
    } items{made};
    items.p->reserve(static_cast<size_t>(source.count));
    for (int32_t i = 0; i < source.count; ++i) {
      CKSIM item;
      MakeSourceItem(*source.entries[i].board, i, &item);
      items.p->push_back(item);
      // The copy rules leave a name that cannot be copied null, unreported.
      if (!(*items.p)[items.p->size() - 1].name) ks::tvk::ThrowStatus(E_OUTOFMEMORY);
      // The item during which the cancel was seen stays in the list.
      if (cancelled.load()) break;
    }

    CKSComObject<CovpEnumKSIM>* enumerator = nullptr;
    ks::tvk::ThrowIfFailed(CreateObject<CovpEnumKSIM>(&enumerator));
    enumerator->AddRef();
    enumerator->Init(items.p, true, nullptr);
    items.p = nullptr;
    *out = enumerator;

    if (source.count > 0 && destination.count > 0) {
      for (MatchRule rule : kMatchCascade)
        if (MatchPass(rule)) break;
    }
    return cancelled.load() ? PC_E_CANCELLED : S_OK;
  });
}

bool cGpibCopier::MatchPass(MatchRule rule) {
  const int32_t sources = source.count;
  const int32_t destinations = destination.count;
  for (int32_t i = 0; i < sources; ++i) {
    TargetEntry& from = source.entries[i];
    if (from.partner != -1) continue;
    for (int32_t j = 0; j < destinations; ++j) {
      TargetEntry& to = destination.entries[j];
      if (to.partner != -1 || !rule(*from.board, *to.board)) continue;
      from.partner = j;
      to.partner = i;
      break;
    }
  }
  bool sourcesPaired = true;
  for (int32_t i = 0; i < sources; ++i) sourcesPaired = sourcesPaired && source.entries[i].partner != -1;
  if (sourcesPaired || destinations == 0) return true;
  for (int32_t j = 0; j < destinations; ++j)
    if (destination.entries[j].partner == -1) return false;
  return true;
}
