// The four work buffers of the parse loop (line, section name, key, value),
// all of one size that starts at 256 bytes and doubles while a line does not
// fit, so every buffer can take whatever the line holds.
#pragma once

#include <cstddef>

inline constexpr size_t kFirstLineBufferSize = 256;

struct WorkBuffers {
  char* line;
  char* sectionName;
  char* key;
  char* value;
  size_t size;
};

// Allocates the four buffers of `size` bytes; false (nothing held) when
// memory is exhausted.
bool WorkBuffers_Init(WorkBuffers* buffers, size_t size) noexcept;
// Doubles the size of all four, keeping their contents; false when memory
// is exhausted or the doubled size would not fit a size_t (`size` then
// unchanged, every buffer still valid and at least that large).
bool WorkBuffers_Grow(WorkBuffers* buffers) noexcept;
void WorkBuffers_Free(WorkBuffers* buffers) noexcept;
