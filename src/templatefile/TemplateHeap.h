// The template reader's heap: the C run-time heap (malloc, realloc, free),
// through one narrow door so that tests can count live blocks and fail a
// chosen allocation.
#pragma once

#include <cstddef>

// malloc; null on failure (or when a test armed the failure).
void* TemplateHeap_Alloc(size_t bytes) noexcept;
// realloc; null on failure, the block then unchanged. A null block
// allocates.
void* TemplateHeap_Realloc(void* block, size_t bytes) noexcept;
// free; null is ignored.
void TemplateHeap_Free(void* block) noexcept;
// A heap copy of the `length` bytes at `text`, terminated; null on failure.
char* TemplateHeap_CopyText(const char* text, size_t length) noexcept;

// Test controls. Blocks allocated and not yet freed:
long TemplateHeap_LiveBlocks() noexcept;
// Allocation attempts (reallocations included) so far:
unsigned long TemplateHeap_AllocationCount() noexcept;
// Fails the nth allocation from now on (1 = the next one), or with
// `persistent` every one from the nth on; 0 disarms.
void TemplateHeap_FailAllocation(unsigned long nth, bool persistent) noexcept;
