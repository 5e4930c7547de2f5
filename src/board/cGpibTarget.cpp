/*
 * Keeps a target's board table, in which the first `count` entries are in use and blocks once
 * allocated stay with their entry until the destructor. AddBoard only appends, so board order
 * holds again once SortBoards has run, as AddOrReplaceBoard arranges. Searches are linear and stop
 * at the first match.
 */
#include "cGpibTarget.h"

#include <cstdlib>
#include <cstring>

#include "board/BoardItemName.h"
#include "core/ModificationPolicy.h"
#include "support/ModuleMemory.h"
#include "support/Status.h"

int CompareTargetEntries(const void* left, const void* right) noexcept {
  const int a = static_cast<const TargetEntry*>(left)->board->boardNumber;
  const int b = static_cast<const TargetEntry*>(right)->board->boardNumber;
  // Comparing rather than subtracting cannot overflow, however far apart the numbers are.
  return a < b ? -1 : (a > b ? 1 : 0);
}

cGpibTarget::cGpibTarget(PolicyFn policy) : policy_(policy ? policy : &MayModifySystem) {}

cGpibTarget::~cGpibTarget() {
  streamProvider.ReleaseAndClear();
  configuration.ReleaseAndClear();
  name.reset();
  for (TargetEntry& entry : entries) {
    ks::tvk::ModuleFree(entry.board);
    entry.board = nullptr;
    if (CKSIM* item = entry.item) {
      item->Clear();
      // The item was built by placement new in module memory, so it is destroyed by hand before
      // its block is freed.
      item->~CKSIM();
      ks::tvk::ModuleFree(item);
      entry.item = nullptr;
    }
  }
}

HRESULT cGpibTarget::AddBoard(const BoardTemplate* record) noexcept {
  if (!record) return E_POINTER;
  // The table has no room beyond its 100 entries.
  if (count < 0 || count >= kTargetCapacity) return E_FAIL;
  TargetEntry& entry = entries[count];
  if (!entry.board) {
    void* block = ks::tvk::ModuleAlloc(sizeof(BoardTemplate));
    if (!block) return E_OUTOFMEMORY;
    entry.board = InitBoardTemplate(new (block) BoardTemplate{});
  }
  if (!entry.item) {
    void* block = ks::tvk::ModuleAlloc(sizeof(CKSIM));
    if (!block) return E_OUTOFMEMORY;
    entry.item = new (block) CKSIM();
  }
  // The name is made before the record is touched. A failure here leaves `count` alone, and blocks
  // just allocated wait in the entry for the next call.
  BSTR itemName = NewBoardItemName(record->boardNumber);
  if (!itemName) return E_OUTOFMEMORY;
  std::memcpy(entry.board, record, sizeof(BoardTemplate));
  SysFreeString(entry.item->name);
  entry.item->name = itemName;
  entry.item->index = count;
  ++count;
  return S_OK;
}

void cGpibTarget::SortBoards() noexcept {
  if (count > 1)
    std::qsort(entries, static_cast<size_t>(count), sizeof(TargetEntry), CompareTargetEntries);
  // Sorting moves item pointers with their old indexes: boards 7, 2, 5 become 2, 5, 7 carrying 1,
  // 2, 0, renumbered here to 0, 1, 2.
  for (int32_t i = 0; i < count; ++i) entries[i].item->index = i;
}

HRESULT cGpibTarget::FindBoard(int32_t boardNumber, BoardTemplate* record) const noexcept {
  if (!record) return E_POINTER;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].board->boardNumber != boardNumber) continue;
    std::memcpy(record, entries[i].board, sizeof(BoardTemplate));
    return S_OK;
  }
  return E_FAIL;
}

HRESULT cGpibTarget::AddOrReplaceBoard(int32_t boardNumber, const BoardTemplate* record) noexcept {
  if (!record) return E_POINTER;
  for (int32_t i = 0; i < count; ++i) {
    TargetEntry& entry = entries[i];
    if (entry.board->boardNumber != boardNumber) continue;
    // With the number unchanged, the item's name and position still hold.
    if (record->boardNumber == entry.board->boardNumber) {
      std::memcpy(entry.board, record, sizeof(BoardTemplate));
      return S_OK;
    }
    // A record of another number renames the item and moves in the order.
    BSTR itemName = NewBoardItemName(record->boardNumber);
    if (!itemName) return E_OUTOFMEMORY;
    std::memcpy(entry.board, record, sizeof(BoardTemplate));
    SysFreeString(entry.item->name);
    entry.item->name = itemName;
    SortBoards();
    return S_OK;
  }
  // The new entry takes its number from `record`, not from `boardNumber`.
  const HRESULT status = AddBoard(record);
  if (FAILED(status)) return status;
  SortBoards();
  return S_OK;
}
