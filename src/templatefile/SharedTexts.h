// The texts of one read, shared where they repeat: a template file names
// the same keys (and the same short values, such as 0 and 1) in section
// after section, and an entry whose key was met a moment ago takes the
// text that is already in the storage instead of a copy of its own. A
// small table of recent texts, without heap blocks of its own; a text it
// does not hold is copied into the storage as before.
#pragma once

#include <cstddef>

#include "TemplateStorage.h"

struct SharedTexts {
  struct Slot {
    char* text;  // in the storage; null while the slot is empty
    size_t length;
  };
  TemplateStorage* storage;
  Slot keys[1024];
  Slot values[256];
};

// Values of at most this many characters are shared; longer ones are
// copied each time.
inline constexpr size_t kLongestSharedValue = 16;

// An empty table over `storage`.
void SharedTexts_Init(SharedTexts* texts, TemplateStorage* storage) noexcept;
// The `length` characters at `first` as a terminated text of the storage:
// the one met before when the table still holds it, else a new copy; null
// when the storage refuses the copy.
char* SharedTexts_Key(SharedTexts* texts, const char* first, size_t length) noexcept;
char* SharedTexts_Value(SharedTexts* texts, const char* first, size_t length) noexcept;
