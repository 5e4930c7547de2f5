// The library's door to the heap for what a call allocates for itself:
// every such block comes from CountedHeap::Allocate and goes back through
// CountedHeap::Free before the call returns, so tests can see how many are
// live and can make a chosen allocation fail. The containers the library
// uses for that (Text, List) allocate through it. The copies of files it
// keeps from one call to the next (SectionFile.cpp) are made to outlive
// the calls and use the ordinary heap.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace brivtel {

class CountedHeap {
 public:
  // A new block of `size` bytes, owned by the caller until Free. Throws
  // std::bad_alloc when the heap has none or the armed failure is met.
  static void* Allocate(size_t size);
  // Frees a block from Allocate; null is ignored.
  static void Free(void* block);

  // Blocks allocated and not yet freed.
  static long LiveBlocks();
  // Allocation attempts so far, failed ones included.
  static unsigned long Attempts();
  // Makes the nth attempt from now on fail (1 = the next one); with
  // `persistent` every attempt from the nth on. 0 disarms.
  static void FailAllocation(unsigned long nth, bool persistent);
};

// Standard allocator over CountedHeap.
template <typename T>
class CountedAllocator {
 public:
  using value_type = T;

  CountedAllocator() noexcept = default;
  template <typename U>
  CountedAllocator(const CountedAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(CountedHeap::Allocate(count * sizeof(T)));
  }
  void deallocate(T* block, size_t) noexcept { CountedHeap::Free(block); }
};

template <typename T, typename U>
bool operator==(const CountedAllocator<T>&, const CountedAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const CountedAllocator<T>&, const CountedAllocator<U>&) noexcept {
  return false;
}

// Bytes of a file or a line, on the counted heap.
using Text = std::basic_string<char, std::char_traits<char>, CountedAllocator<char>>;

// A growable array on the counted heap.
template <typename T>
using List = std::vector<T, CountedAllocator<T>>;

}  // namespace brivtel
