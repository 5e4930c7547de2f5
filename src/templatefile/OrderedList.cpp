/*
 * Keeps header and elements in one block, so growing can move the whole list and the growing calls
 * take the address of the caller's pointer. Append and Insert both obtain room through Reserve,
 * which alone changes the capacity; Append then hands the actual storing to Insert. Reads and
 * removals share one translation from position to index, while Insert has its own because it also
 * accepts the place after the last element.
 */
#include "OrderedList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TemplateHeap.h"

namespace {

unsigned char* Elements(const OrderedList* list) {
  return reinterpret_cast<unsigned char*>(const_cast<OrderedList*>(list)) + sizeof(OrderedList);
}

// The 0-based index that `position` addresses for reading or removing;
// false when it addresses nothing.
bool ElementIndex(const OrderedList* list, ptrdiff_t position, size_t* index) {
  // Refusing an empty list here keeps count - 1 below from wrapping. With three elements, -1 gives
  // index 0, 0 gives 2 and 3 gives 2.
  if (!list || list->count == 0) return false;
  if (position == -1) {
    *index = 0;
  } else if (position == 0) {
    *index = list->count - 1;
  } else if (position >= 1 && static_cast<size_t>(position) <= list->count) {
    *index = static_cast<size_t>(position) - 1;
  } else {
    return false;
  }
  return true;
}

// Bytes of a list block holding `capacity` elements; false on overflow.
bool BlockBytes(size_t elementSize, size_t capacity, size_t* bytes) {
  // Dividing instead of multiplying keeps the test itself from overflowing; a zero element size is
  // let through without the division.
  if (elementSize != 0 && capacity > (SIZE_MAX - sizeof(OrderedList)) / elementSize) return false;
  *bytes = sizeof(OrderedList) + capacity * elementSize;
  return true;
}

}  // namespace

OrderedList* OrderedList_Create(size_t elementSize) noexcept {
  OrderedList* list = static_cast<OrderedList*>(TemplateHeap_Alloc(sizeof(OrderedList)));
  if (!list) return nullptr;
  list->elementSize = elementSize;
  list->capacity = 0;
  list->count = 0;
  return list;
}

void OrderedList_Free(OrderedList* list) noexcept { TemplateHeap_Free(list); }

size_t OrderedList_Count(const OrderedList* list) noexcept { return list ? list->count : 0; }

// The pointer leads into the block, so it holds only until the list next grows or is freed.
void* OrderedList_At(const OrderedList* list, ptrdiff_t position) noexcept {
  size_t index = 0;
  if (!ElementIndex(list, position, &index)) return nullptr;
  return Elements(list) + index * list->elementSize;
}

int OrderedList_Get(const OrderedList* list, ptrdiff_t position, void* out) noexcept {
  const void* element = OrderedList_At(list, position);
  if (!element) return 0;
  std::memcpy(out, element, list->elementSize);
  return 1;
}

int OrderedList_Insert(OrderedList** slot, ptrdiff_t position, const void* elements,
                       size_t n) noexcept {
  if (!slot || !*slot) return 0;
  OrderedList* list = *slot;
  size_t index = 0;
  if (position == -1) {
    index = 0;
  } else if (position == 0 || (position >= 1 && static_cast<size_t>(position) == list->count + 1)) {
    index = list->count;
  } else if (position >= 1 && static_cast<size_t>(position) <= list->count) {
    index = static_cast<size_t>(position) - 1;
  } else {
    return 0;
  }
  // Tested after the position, so inserting nothing at a refused position still answers 0.
  if (n == 0) return 1;
  if (n > SIZE_MAX - list->count) return 0;
  if (list->count + n > list->capacity) {
    if (n > SIZE_MAX - list->capacity) return 0;
    if (!OrderedList_Reserve(slot, list->capacity + n)) return 0;
    // Growing may have moved the block, so the old pointer must not be used any more.
    list = *slot;
  }
  const size_t size = list->elementSize;
  unsigned char* at = Elements(list) + index * size;
  // The ranges can overlap, hence memmove. Inserting two elements at position 2 of five shifts
  // four elements from index 1 to index 3.
  std::memmove(at + n * size, at, (list->count - index) * size);
  std::memcpy(at, elements, n * size);
  list->count += n;
  return 1;
}

int OrderedList_Append(OrderedList** slot, const void* element) noexcept {
  if (!slot || !*slot) return 0;
  const OrderedList* list = *slot;
  if (list->count == list->capacity) {
    // Capacities run 0, 4, 8, 16; the doubling stops at SIZE_MAX instead of wrapping.
    const size_t doubled = list->capacity > SIZE_MAX / 2 ? SIZE_MAX : list->capacity * 2;
    if (!OrderedList_Reserve(slot, doubled < 4 ? 4 : doubled)) return 0;
  }
  return OrderedList_Insert(slot, 0, element, 1);
}

int OrderedList_Reserve(OrderedList** slot, size_t capacity) noexcept {
  if (!slot || !*slot) return 0;
  OrderedList* list = *slot;
  if (capacity <= list->capacity) return 1;
  size_t bytes = 0;
  if (!BlockBytes(list->elementSize, capacity, &bytes)) return 0;
  OrderedList* grown = static_cast<OrderedList*>(TemplateHeap_Realloc(list, bytes));
  if (!grown) return 0;
  list = grown;
  *slot = list;
  // Needs the old capacity to find where the new room starts, so the field is updated only
  // afterwards.
  std::memset(Elements(list) + list->capacity * list->elementSize, 0,
              (capacity - list->capacity) * list->elementSize);
  list->capacity = capacity;
  return 1;
}

int OrderedList_Remove(OrderedList* list, ptrdiff_t position, void* out) noexcept {
  size_t index = 0;
  if (!ElementIndex(list, position, &index)) return 0;
  const size_t size = list->elementSize;
  unsigned char* at = Elements(list) + index * size;
  if (out) std::memcpy(out, at, size);
  std::memmove(at, at + size, (list->count - index - 1) * size);
  --list->count;
  // Clears the slot left free at the end, as Reserve does with new room.
  std::memset(Elements(list) + list->count * size, 0, size);
  return 1;
}

void OrderedList_Sort(OrderedList* list, int (*compare)(const void*, const void*)) noexcept {
  if (!list || list->count < 2) return;
  // qsort promises no order among elements that compare equal.
  std::qsort(Elements(list), list->count, list->elementSize, compare);
}
