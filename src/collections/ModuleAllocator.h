// A standard allocator over the module's general allocator (kspalu), so
// that the storage of the module's vectors comes from there like that of
// every other object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "support/ModuleMemory.h"

template <typename T>
class ModuleAllocator {
 public:
  using value_type = T;

  ModuleAllocator() noexcept = default;
  template <typename U>
  ModuleAllocator(const ModuleAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  // Throws std::bad_alloc when the allocator answers null (it never throws
  // itself) or the byte count does not fit in a size_t.
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = ks::tvk::ModuleAlloc(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { ks::tvk::ModuleFree(block); }
};

template <typename T, typename U>
bool operator==(const ModuleAllocator<T>&, const ModuleAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const ModuleAllocator<T>&, const ModuleAllocator<U>&) noexcept {
  return false;
}
