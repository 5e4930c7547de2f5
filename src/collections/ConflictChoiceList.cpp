/*
 * Implements a reference-counted list that owns its entries through raw pointers. Each list starts
 * with one reference, which Create passes to the returned holder, and a holder that wants to add
 * to a shared list appends to a Copy instead.
 */
#include "ConflictChoiceList.h"

#include <memory>

ConflictChoiceList::~ConflictChoiceList() {
  for (ConflictChoiceEntry* entry : entries_) delete entry;
}

void ConflictChoiceList::AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }

void ConflictChoiceList::Release() noexcept {
  // fetch_sub answers the count before the subtraction, so 1 means the last reference has gone.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool ConflictChoiceList::IsShared() const noexcept {
  // Acquire: what another holder did before its release is seen here.
  return references_.load(std::memory_order_acquire) > 1;
}

InterfaceHolder<ConflictChoiceList> ConflictChoiceList::Create() {
  return InterfaceHolder<ConflictChoiceList>::Attach(new ConflictChoiceList);
}

InterfaceHolder<ConflictChoiceList> ConflictChoiceList::Copy() const {
  InterfaceHolder<ConflictChoiceList> copy = Create();
  copy->entries_.reserve(entries_.size() + 1);
  for (const ConflictChoiceEntry* from : entries_) {
    std::unique_ptr<ConflictChoiceEntry> entry =
        ConflictChoiceEntry::Make(from->item, from->text, from->icon, from->flags);
    copy->Append(entry);
  }
  return copy;
}

void ConflictChoiceList::Append(std::unique_ptr<ConflictChoiceEntry>& entry) {
  entries_.push_back(entry.get());
  // Ownership passes only once the pointer is stored; released earlier, the entry would leak if
  // push_back threw.
  entry.release();
}
