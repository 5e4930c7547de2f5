// The item record as the host sees it: the plain 52-byte layout (on 32-bit
// Windows) of the records that cross the boundary. The module's own CKSIM
// has this layout and adds its deep-copy semantics; a host reads and fills
// records through this view and frees what it owns itself (the name with
// SysFreeString, the extra block with CoTaskMemFree).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct HostItemRecord {
  uint32_t cbSize;
  BSTR name;
  GUID itemId;
  int32_t index;
  GUID classId;
  void* extra;
  uint32_t extraCount;
};

inline constexpr uint32_t kItemRecordSize = 52;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(HostItemRecord) == 52, "the item record is 52 bytes");
static_assert(offsetof(HostItemRecord, name) == 4, "name at 4");
static_assert(offsetof(HostItemRecord, itemId) == 8, "itemId at 8");
static_assert(offsetof(HostItemRecord, index) == 24, "index at 24");
static_assert(offsetof(HostItemRecord, classId) == 28, "classId at 28");
static_assert(offsetof(HostItemRecord, extra) == 44, "extra at 44");
static_assert(offsetof(HostItemRecord, extraCount) == 48, "extraCount at 48");
#endif
