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

struct ConflictChoiceEntry {
  ConflictChoiceEntry() noexcept = default;
  ConflictChoiceEntry(const ConflictChoiceEntry&) = delete;
  ConflictChoiceEntry& operator=(const ConflictChoiceEntry&) = delete;
  // Frees the label; the item clears itself.
  ~ConflictChoiceEntry() {
    if (text) ks::tvk::BstrFreeHeld(&text);
  }

  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return ks::tvk::ModuleAlloc(bytes);
  }
  static void operator delete(void* block, const std::nothrow_t&) noexcept {
    ks::tvk::ModuleFree(block);
  }
  static void operator delete(void* block) noexcept { ks::tvk::ModuleFree(block); }
  // Entries are made only with the nothrow form, which answers null.
  static void* operator new(size_t) = delete;

  // The item this choice stands for; owned.
  CKSIM item;
  // Label of the choice; owned; may be null.
  BSTR text = nullptr;
  int32_t icon = 0;
  int32_t flags = 0;
};
