// The module's general allocator (kspalu.dll): objects, board records,
// vectors and conversion buffers come from here, never from the C++ heap.
#pragma once

#include <kspalu.h>

#include <cstddef>
#include <new>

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

// Base of classes whose objects live in the module's allocator: their `new`
// and `delete` go to kspalu. The plain form throws std::bad_alloc, the
// nothrow form answers null.
struct ModuleAllocated {
  static void* operator new(size_t bytes) {
    if (void* block = ModuleAlloc(bytes)) return block;
    throw std::bad_alloc();
  }
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return ModuleAlloc(bytes);
  }
  static void operator delete(void* block) noexcept { ModuleFree(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { ModuleFree(block); }
};

}  // namespace ks::tvk
