// The layer's one allocator: every task-memory block, BSTR and local block
// comes from here, so tests can count live blocks and fail a chosen one.
#pragma once

#include <cstddef>

namespace ksposix {

// malloc that honours the armed failure and counts the block.
void* AllocateBlock(size_t bytes);
// realloc with the same rules; a null block allocates.
void* ReallocateBlock(void* block, size_t bytes);
// free of a block from AllocateBlock; null is ignored.
void FreeBlock(void* block);

}  // namespace ksposix
