#include "ConflictChoiceList.h"

#include <new>

#include "support/TaskMemory.h"

namespace {

// Whether a copy of a non-empty text came out null.
bool Lost(BSTR copy, BSTR original) { return !copy && original && original[0] != 0; }

}  // namespace

ConflictChoiceList::~ConflictChoiceList() {
  for (ConflictChoiceEntry* entry : entries_) delete entry;
}

void ConflictChoiceList::AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }

void ConflictChoiceList::Release() noexcept {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool ConflictChoiceList::IsShared() const noexcept {
  // Acquire: what another holder did before its release is seen here.
  return references_.load(std::memory_order_acquire) > 1;
}

ConflictChoiceList* ConflictChoiceList::Copy() const {
  std::unique_ptr<ConflictChoiceList, void (*)(ConflictChoiceList*)> copy(
      new ConflictChoiceList, [](ConflictChoiceList* list) { list->Release(); });
  copy->entries_.reserve(entries_.size() + 1);
  for (const ConflictChoiceEntry* from : entries_) {
    std::unique_ptr<ConflictChoiceEntry> entry(new ConflictChoiceEntry);
    entry->item = from->item;
    entry->text = from->text ? ks::tvk::BstrAlloc(from->text) : nullptr;
    entry->icon = from->icon;
    entry->flags = from->flags;
    if (Lost(entry->item.name, from->item.name) || Lost(entry->text, from->text))
      throw std::bad_alloc();
    copy->Append(entry);
  }
  return copy.release();
}

void ConflictChoiceList::Append(std::unique_ptr<ConflictChoiceEntry>& entry) {
  entries_.push_back(entry.get());
  entry.release();
}
