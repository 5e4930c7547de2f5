// The alternatives of a conflict choice, in the order they were added.
// Conflict choices that offer the same alternatives hold one list between
// them (the copier offers every destination board in each of its
// conflicts, so a hundred boards would otherwise make ten thousand
// entries). The list is reference counted; a holder that changes a list it
// shares changes a copy of its own, so no holder ever sees another's
// change.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>

#include "ConflictChoiceEntry.h"
#include "ModuleVector.h"
#include "core/InterfaceHolder.h"
#include "support/ModuleMemory.h"

class ConflictChoiceList : public ks::tvk::ModuleAllocated {
 public:
  // A new empty list in a holder of its own. Throws std::bad_alloc when it
  // cannot be allocated.
  static InterfaceHolder<ConflictChoiceList> Create();
  ConflictChoiceList(const ConflictChoiceList&) = delete;
  ConflictChoiceList& operator=(const ConflictChoiceList&) = delete;

  // Counting, for the holders (InterfaceHolder).
  void AddRef() noexcept;
  // The last release frees every entry in list order, then the list.
  void Release() noexcept;
  // Whether another holder has a reference too.
  bool IsShared() const noexcept;

  // A new list, in a holder of its own, with a whole copy of every entry
  // and room for one more. Throws std::bad_alloc when an entry, a name or a
  // label cannot be copied: a copy never drops what the original offers.
  InterfaceHolder<ConflictChoiceList> Copy() const;

  // Appends `entry`, which the list then owns. Throws as the vector's
  // push_back; the list is then unchanged and `entry` still the caller's.
  void Append(std::unique_ptr<ConflictChoiceEntry>& entry);
  void Reserve(size_t n) { entries_.reserve(n); }

  size_t size() const noexcept { return entries_.size(); }
  ConflictChoiceEntry* operator[](size_t i) const noexcept { return entries_[i]; }

 private:
  // An empty list with one reference, the creator's.
  ConflictChoiceList() noexcept = default;
  ~ConflictChoiceList();

  std::atomic<long> references_{1};
  ModuleVector<ConflictChoiceEntry*> entries_;
};
