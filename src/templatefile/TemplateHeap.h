// The template reader's heap: the C run-time heap (malloc, realloc, free),
// through one narrow door. A test build of this unit also counts live
// blocks and can fail a chosen allocation (TemplateHeapControls.h).
#pragma once

#include <cstddef>

// malloc; null on failure.
void* TemplateHeap_Alloc(size_t bytes) noexcept;
// realloc; null on failure, the block then unchanged. A null block
// allocates.
void* TemplateHeap_Realloc(void* block, size_t bytes) noexcept;
// free; null is ignored.
void TemplateHeap_Free(void* block) noexcept;
