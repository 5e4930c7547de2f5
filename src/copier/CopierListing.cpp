// The item listing and the pairing of the source's boards with the
// destination's.
#include <memory>
#include <new>

#include "board/BoardItemName.h"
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
  item->Clear();
  item->name = NewBoardItemName(board.boardNumber);
  // An item without its name names no board to the host.
  if (!item->name) ks::tvk::ThrowStatus(E_OUTOFMEMORY);
  item->index = position;
  item->classId = kGpibInterfaceClassId;
}

}  // namespace

HRESULT STDMETHODCALLTYPE cGpibCopier::ListItems(IEnumKSIM** out) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    std::unique_ptr<ItemVector> items(new (std::nothrow) ItemVector());
    if (!items) return E_OUTOFMEMORY;
    items->reserve(static_cast<size_t>(source.count));
    for (int32_t i = 0; i < source.count; ++i) {
      CKSIM item;
      MakeSourceItem(*source.entries[i].board, i, &item);
      items->push_back(item);
      // The copy rules leave a name that cannot be copied null, unreported.
      if (!items->back().name) ks::tvk::ThrowStatus(E_OUTOFMEMORY);
      // The item during which the cancel was seen stays in the list.
      if (cancelled.load()) break;
    }

    const InterfaceHolder<CKSComObject<CovpEnumKSIM>> enumerator = MakeHeld<CovpEnumKSIM>();
    // The enumerator owns the vector from here on.
    enumerator->Init(items.release(), true, nullptr);
    *out = HandOut<IEnumKSIM>(enumerator, IID_IEnumKSIM);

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
  for (int32_t i = 0; i < sources; ++i)
    sourcesPaired = sourcesPaired && source.entries[i].partner != -1;
  if (sourcesPaired || destinations == 0) return true;
  for (int32_t j = 0; j < destinations; ++j)
    if (destination.entries[j].partner == -1) return false;
  return true;
}
