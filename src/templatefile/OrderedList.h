// A growable array of fixed-size elements with 1-based positions, in one
// heap block: element size, capacity and count, then the elements.
//
// Positions: 1..count address an element; -1 means the first, 0 the last
// (for insertion: append); count + 1 also appends. Anything else is
// refused. A full list grows by exactly the number of elements inserted;
// OrderedList_Append instead doubles it, for lists built by appending.
#pragma once

#include <cstddef>

struct OrderedList {
  size_t elementSize;
  size_t capacity;
  size_t count;
  // The elements follow.
};

// An empty list of `elementSize`-byte elements, or null.
OrderedList* OrderedList_Create(size_t elementSize) noexcept;
void OrderedList_Free(OrderedList* list) noexcept;

// 0 for a null list.
size_t OrderedList_Count(const OrderedList* list) noexcept;
// The element at `position`, or null.
void* OrderedList_At(const OrderedList* list, ptrdiff_t position) noexcept;
// Copies the element at `position` to `out`: 1, or 0 when there is none.
int OrderedList_Get(const OrderedList* list, ptrdiff_t position, void* out) noexcept;
// Inserts `n` elements from `elements` before `position` (or appends). The
// list may move, so it is passed by address. 1 on success, 0 when refused
// or out of memory (the list then unchanged).
int OrderedList_Insert(OrderedList** list, ptrdiff_t position, const void* elements,
                       size_t n) noexcept;
// Appends one element; a full list first grows to twice its capacity (at
// least 4), so that building a list of n elements moves it only log n
// times. 1 on success, 0 when out of memory (the list then unchanged).
int OrderedList_Append(OrderedList** list, const void* element) noexcept;
// Makes room for at least `capacity` elements (the new room zero-filled);
// 1 on success or when there is room already, 0 when out of memory (the
// list then unchanged).
int OrderedList_Reserve(OrderedList** list, size_t capacity) noexcept;
// Removes the element at `position`, copying it to `out` first (when not
// null): 1, or 0 when there is none.
int OrderedList_Remove(OrderedList* list, ptrdiff_t position, void* out) noexcept;
// Sorts all elements with qsort and `compare`.
void OrderedList_Sort(OrderedList* list, int (*compare)(const void*, const void*)) noexcept;
