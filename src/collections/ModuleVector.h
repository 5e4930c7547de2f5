// The module's vector: contiguous storage from the module's allocator, with
// the module's own growth rule and size limit.
//
// The standard library's vector keeps the elements; this thin owner decides
// every reallocation itself, so that the capacity grows by half (not by the
// library's factor) and the limit is the largest byte count over the element
// size, reported as std::length_error "vector<T> too long" before anything
// changes. The vector object itself lives in the module's allocator too.
// Only what the module uses is offered: reserve, append, the
// element range, the last element, and destruction. Elements are never inserted in the middle
// or removed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "ModuleAllocator.h"
#include "support/ModuleMemory.h"

template <typename T>
class ModuleVector : public ks::tvk::ModuleAllocated {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // The largest size: the largest byte count divided by the element size
  // (on 32-bit Windows 82,595,524 item records, 1,073,741,823 pointers).
  static constexpr size_t kMaxSize = SIZE_MAX / sizeof(T);

  // An empty vector without storage.
  ModuleVector() noexcept = default;
  ModuleVector(const ModuleVector&) = delete;
  ModuleVector& operator=(const ModuleVector&) = delete;

  // The capacity an append into a full vector moves to: the old capacity
  // plus half of it, or 0 when that passes the largest size, and at least
  // `needed`.
  static size_t GrownCapacity(size_t capacity, size_t needed) noexcept {
    const size_t grown = capacity > kMaxSize - capacity / 2 ? 0 : capacity + capacity / 2;
    return grown < needed ? needed : grown;
  }

  // Reallocates to exactly `n` when `n` is larger than the capacity. More
  // than the largest size throws std::length_error; a failed allocation
  // throws std::bad_alloc. Either way the vector is unchanged.
  void reserve(size_t n) {
    if (n > kMaxSize) ThrowTooLong();
    if (n <= elements_.capacity()) return;
    // The library's own limit is lower than ours; no allocator could give
    // that much anyway.
    if (n > elements_.max_size()) throw std::bad_alloc();
    elements_.reserve(n);
  }

  // Appends a copy of `item` (the element's copy construction). On a
  // failure the vector is unchanged.
  void push_back(const T& item) {
    if (elements_.size() == elements_.capacity()) {
      if (elements_.size() == kMaxSize) ThrowTooLong();
      // `item` may live in the current storage: copy it before growing.
      T copy(item);
      reserve(GrownCapacity(elements_.capacity(), elements_.size() + 1));
      elements_.push_back(std::move(copy));
      return;
    }
    elements_.push_back(item);
  }

  T* begin() noexcept { return elements_.data(); }
  T* end() noexcept { return elements_.data() + elements_.size(); }
  const T* begin() const noexcept { return elements_.data(); }
  const T* end() const noexcept { return elements_.data() + elements_.size(); }
  T* data() noexcept { return elements_.data(); }
  const T* data() const noexcept { return elements_.data(); }
  T& operator[](size_t i) noexcept { return elements_[i]; }
  const T& operator[](size_t i) const noexcept { return elements_[i]; }
  // The last element; the vector must not be empty.
  T& back() noexcept { return elements_.back(); }
  const T& back() const noexcept { return elements_.back(); }
  size_t size() const noexcept { return elements_.size(); }
  size_t capacity() const noexcept { return elements_.capacity(); }
  bool empty() const noexcept { return elements_.empty(); }
  static constexpr size_t max_size() noexcept { return kMaxSize; }

 private:
  [[noreturn]] static void ThrowTooLong() { throw std::length_error("vector<T> too long"); }

  std::vector<T, ModuleAllocator<T>> elements_;
};
