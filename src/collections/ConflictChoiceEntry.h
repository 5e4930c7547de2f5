// One alternative of a conflict choice: the item it stands for, its label,
// an icon value handed back unchanged and the flags it adds while selected.
// Each entry is one block of the module's allocator, owned by the conflict
// choice's list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "CKSIM.h"
#include "support/ModuleMemory.h"
#include "support/TaskMemory.h"

struct ConflictChoiceEntry : ks::tvk::ModuleAllocated {
  ConflictChoiceEntry() noexcept = default;
  ConflictChoiceEntry(const ConflictChoiceEntry&) = delete;
  ConflictChoiceEntry& operator=(const ConflictChoiceEntry&) = delete;
  // Frees the label; the item clears itself.
  ~ConflictChoiceEntry() {
    if (text) ks::tvk::BstrFreeHeld(&text);
  }

  // A new entry that stands for a whole copy of `item` (CopyWholeRecord),
  // labelled with the BSTR that `makeLabel()` answers (the entry owns it
  // from then on; null is no label), with `icon` and `flags`. The entry,
  // the copy and the label are made in that order; when one of them cannot
  // be made it throws (std::bad_alloc, or what `makeLabel` throws) and
  // leaves nothing behind.
  template <typename MakeLabel>
  static std::unique_ptr<ConflictChoiceEntry> MakeLabelled(const CKSIM& item, MakeLabel&& makeLabel,
                                                           int32_t icon, int32_t flags) {
    std::unique_ptr<ConflictChoiceEntry> entry(new ConflictChoiceEntry);
    CopyWholeRecord(entry->item, item);
    entry->text = makeLabel();
    entry->icon = icon;
    entry->flags = flags;
    return entry;
  }
  // As above, labelled with a copy of `text` (null for a null text).
  static std::unique_ptr<ConflictChoiceEntry> Make(const CKSIM& item, const WCHAR* text,
                                                   int32_t icon, int32_t flags) {
    return MakeLabelled(
        item, [text] { return ks::tvk::BstrAllocOrThrow(text); }, icon, flags);
  }

  // The item this choice stands for; owned.
  CKSIM item;
  // Label of the choice; owned; may be null.
  BSTR text = nullptr;
  int32_t icon = 0;
  int32_t flags = 0;
};
