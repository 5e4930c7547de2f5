// The module's general allocator (kspalu.dll): objects, board records,
// vectors and conversion buffers come from here, never from the C++ heap.
#pragma once

#include <kspalu.h>

#include <cstddef>

#include "UniqueAny.h"

namespace ks::tvk {

// A block of at least `bytes` bytes, or null.
inline void* ModuleAlloc(size_t bytes) noexcept { return _memNewUsingCRT(bytes, 0, nullptr); }
// Releases a block from ModuleAlloc; null is ignored.
inline void ModuleFree(void* block) noexcept { _memDelete(block); }

struct ModuleFreeClose {
  void operator()(void* block) const noexcept { ModuleFree(block); }
};
// Owns one block of the module's allocator.
using ModuleBlock = UniqueAny<void*, ModuleFreeClose>;

}  // namespace ks::tvk
