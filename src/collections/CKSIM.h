// The host's item record: the structure in which the host and the module
// name one configuration item to each other. The host reads and writes it
// directly, so on 32-bit Windows it is exactly 52 bytes, laid out as below.
//
// Inside the module it is a value type with deep-copy semantics: a record
// owns its `name` (a BSTR) and its `extra` block (task memory), copies
// duplicate both and destruction frees both, so the host can free what it
// receives and the module what it is given.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/ItemRecord.h"

struct CKSIM {
  // The value of `cbSize` in every record in use.
  static constexpr uint32_t kSize = 52;
  // Bytes of one element of `extra`.
  static constexpr size_t kExtraElementSize = 16;

  // Size of the record; always 52, never copied from another record.
  uint32_t cbSize = kSize;
  // Name of the item; owned; null means no name.
  BSTR name = nullptr;
  // Second identifier of the item.
  GUID itemId = {};
  // Position of the item in the list it came from.
  int32_t index = 0;
  // Class of the item.
  GUID classId = {};
  // `extraCount` elements of 16 bytes in task memory, copied byte for byte
  // and never interpreted; owned; null when `extraCount` is 0.
  void* extra = nullptr;
  uint32_t extraCount = 0;

  // The empty record.
  CKSIM() noexcept = default;
  // The empty record, then a deep copy of `other`; throws as copy assignment.
  CKSIM(const CKSIM& other);
  // Takes over what `other` owns and leaves it the empty record.
  CKSIM(CKSIM&& other) noexcept;
  ~CKSIM() { Clear(); }

  // Deep copy of everything but `cbSize`. A name of length 0 becomes a null
  // name; a name that cannot be copied is left null and not reported. When
  // the extra block cannot be allocated (or its size does not fit in a
  // size_t) it throws std::bad_alloc and leaves this the empty record.
  // The copy is made before what this held is freed, so assigning a record
  // to itself, or from one that shares its name or extra block, is safe.
  CKSIM& operator=(const CKSIM& other);
  // Frees what this holds, takes over what `other` owns and leaves `other`
  // the empty record.
  CKSIM& operator=(CKSIM&& other) noexcept;

  // Frees the name and the extra block and makes this the empty record.
  void Clear() noexcept;

  // Three-way comparison: classId, then itemId (GUID order), then the names
  // (by unsigned 16-bit unit; null and empty equal), then index. `extra`,
  // `extraCount` and `cbSize` take no part.
  int Compare(const CKSIM& other) const noexcept;

  // Whether every field is that of the empty record, as Compare sees it.
  bool IsEmpty() const noexcept;
};

// A deep copy that gives the whole record or nothing: copy assignment, but a
// name that cannot be copied throws std::bad_alloc as well, leaving `to` the
// empty record. Records the module hands to a host, or keeps from one, go
// through this, so that a record that lost its name under memory pressure
// is never taken for one that has none.
void CopyWholeRecord(CKSIM& to, const CKSIM& from);

inline bool operator==(const CKSIM& a, const CKSIM& b) noexcept { return a.Compare(b) == 0; }
inline bool operator!=(const CKSIM& a, const CKSIM& b) noexcept { return a.Compare(b) != 0; }

// Three-way GUID order: Data1, Data2, Data3 as unsigned numbers, then the
// bytes of Data4 as unsigned bytes. -1, 0 or +1.
int CompareGuids(const GUID& a, const GUID& b) noexcept;

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
// The host reads these records directly: the layout is the host's view of
// the record (host/ItemRecord.h, 52 bytes on 32-bit Windows), in both builds.
static_assert(sizeof(CKSIM) == sizeof(HostItemRecord), "CKSIM has the host's layout");
static_assert(offsetof(CKSIM, name) == offsetof(HostItemRecord, name), "CKSIM.name");
static_assert(offsetof(CKSIM, itemId) == offsetof(HostItemRecord, itemId), "CKSIM.itemId");
static_assert(offsetof(CKSIM, index) == offsetof(HostItemRecord, index), "CKSIM.index");
static_assert(offsetof(CKSIM, classId) == offsetof(HostItemRecord, classId), "CKSIM.classId");
static_assert(offsetof(CKSIM, extra) == offsetof(HostItemRecord, extra), "CKSIM.extra");
static_assert(offsetof(CKSIM, extraCount) == offsetof(HostItemRecord, extraCount),
              "CKSIM.extraCount");
