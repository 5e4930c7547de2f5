#include "cGpibTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ModificationPolicy.h"
#include "support/ModuleMemory.h"
#include "support/Status.h"

namespace {

// The item's name of board `number`: "GPIB%d", as a counted string; null
// when it cannot be allocated.
BSTR NewItemName(int number) {
  char narrow[16];
  const int length = std::snprintf(narrow, sizeof narrow, "GPIB%d", number);
  WCHAR wide[16];
  for (int i = 0; i <= length; ++i) wide[i] = static_cast<WCHAR>(narrow[i]);
  return SysAllocString(wide);
}

}  // namespace

int CompareTargetEntries(const void* left, const void* right) noexcept {
  const int a = static_cast<const TargetEntry*>(left)->board->boardNumber;
  const int b = static_cast<const TargetEntry*>(right)->board->boardNumber;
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
      item->~CKSIM();
      ks::tvk::ModuleFree(item);
      entry.item = nullptr;
    }
  }
}

void* cGpibTarget::operator new(size_t bytes) {
  if (void* block = ks::tvk::ModuleAlloc(bytes)) return block;
  throw std::bad_alloc();
}

void* cGpibTarget::operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return ks::tvk::ModuleAlloc(bytes);
}

void cGpibTarget::operator delete(void* block) noexcept { ks::tvk::ModuleFree(block); }

void cGpibTarget::operator delete(void* block, const std::nothrow_t&) noexcept {
  ks::tvk::ModuleFree(block);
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
  BSTR itemName = NewItemName(record->boardNumber);
  if (!itemName) return E_OUTOFMEMORY;
  std::memcpy(entry.board, record, sizeof(BoardTemplate));
  SysFreeString(entry.item->name);
  entry.item->name = itemName;
  entry.item->index = count;
  ++count;
  return S_OK;
}

void cGpibTarget::SortBoards() noexcept {
  if (count > 1) std::qsort(entries, static_cast<size_t>(count), sizeof(TargetEntry),
                          CompareTargetEntries);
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
    if (record->boardNumber == entry.board->boardNumber) {
      std::memcpy(entry.board, record, sizeof(BoardTemplate));
      return S_OK;
    }
    // A record of another number renames the item and moves in the order.
    BSTR itemName = NewItemName(record->boardNumber);
    if (!itemName) return E_OUTOFMEMORY;
    std::memcpy(entry.board, record, sizeof(BoardTemplate));
    SysFreeString(entry.item->name);
    entry.item->name = itemName;
    SortBoards();
    return S_OK;
  }
  const HRESULT status = AddBoard(record);
  if (FAILED(status)) return status;
  SortBoards();
  return S_OK;
}
