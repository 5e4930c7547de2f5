// One alternative of a conflict choice: the item it stands for, its label,
// an icon value handed back unchanged and the flags it adds while selected.
// Each entry is one block of the module's allocator, owned by the conflict
// choice's list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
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

  // The item this choice stands for; owned.
  CKSIM item;
  // Label of the choice; owned; may be null.
  BSTR text = nullptr;
  int32_t icon = 0;
  int32_t flags = 0;
};
