#include "CKSIM.h"

#include <cstdint>
#include <cstring>

#include "support/TaskMemory.h"

namespace {

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// NUL-terminated texts by unsigned 16-bit unit; a proper beginning orders
// first.
int CompareTexts(const OLECHAR* a, const OLECHAR* b) {
  for (;; ++a, ++b) {
    const uint16_t x = static_cast<uint16_t>(*a);
    const uint16_t y = static_cast<uint16_t>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

}  // namespace

int CompareGuids(const GUID& a, const GUID& b) noexcept {
  if (int r = Order<uint32_t>(a.Data1, b.Data1)) return r;
  if (int r = Order<uint16_t>(a.Data2, b.Data2)) return r;
  if (int r = Order<uint16_t>(a.Data3, b.Data3)) return r;
  for (int i = 0; i < 8; ++i)
    if (int r = Order<uint8_t>(a.Data4[i], b.Data4[i])) return r;
  return 0;
}

CKSIM::CKSIM(const CKSIM& other) : CKSIM() { *this = other; }

CKSIM::CKSIM(CKSIM&& other) noexcept
    : name(other.name),
      itemId(other.itemId),
      index(other.index),
      classId(other.classId),
      extra(other.extra),
      extraCount(other.extraCount) {
  other.name = nullptr;
  other.extra = nullptr;
  other.Clear();
}

CKSIM& CKSIM::operator=(const CKSIM& other) {
  if (this == &other) return *this;

  // Copy first: `other` may share this record's blocks, which are freed only
  // once the copies exist.
  void* copiedExtra = nullptr;
  // A record from outside may count extra elements it does not have: there
  // is nothing to copy then, and the copy has no extra block.
  const uint32_t copiedCount = other.extra ? other.extraCount : 0;
  if (copiedCount != 0) {
    const size_t count = copiedCount;
    if (count <= SIZE_MAX / kExtraElementSize)
      copiedExtra = ks::tvk::TaskAllocOrNull(count * kExtraElementSize);
    if (!copiedExtra) {
      // Never copy into a missing or short block; no half-filled record.
      Clear();
      throw ks::tvk::TaskBadAlloc();
    }
    std::memcpy(copiedExtra, other.extra, count * kExtraElementSize);
  }
  // A name of length 0 becomes null; a failed copy leaves null, unreported.
  BSTR copiedName = nullptr;
  if (ks::tvk::BstrLen(other.name) != 0) copiedName = ks::tvk::BstrAlloc(other.name);

  itemId = other.itemId;
  index = other.index;
  classId = other.classId;
  extraCount = copiedCount;
  if (name) ks::tvk::BstrFreeHeld(&name);
  name = copiedName;
  ks::tvk::TaskFreeIfPresent(extra);
  extra = copiedExtra;
  return *this;
}

CKSIM& CKSIM::operator=(CKSIM&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  name = other.name;
  itemId = other.itemId;
  index = other.index;
  classId = other.classId;
  extra = other.extra;
  extraCount = other.extraCount;
  other.name = nullptr;
  other.extra = nullptr;
  other.Clear();
  return *this;
}

void CKSIM::Clear() noexcept {
  if (name) ks::tvk::BstrFreeHeld(&name);
  ks::tvk::TaskFreeIfPresent(extra);
  cbSize = kSize;
  name = nullptr;
  itemId = GUID{};
  index = 0;
  classId = GUID{};
  extra = nullptr;
  extraCount = 0;
}

int CKSIM::Compare(const CKSIM& other) const noexcept {
  if (int r = CompareGuids(classId, other.classId)) return r;
  if (int r = CompareGuids(itemId, other.itemId)) return r;
  if (name && other.name) {
    if (int r = CompareTexts(name, other.name)) return r;
  } else if (ks::tvk::BstrLen(other.name) != 0) {
    return -1;
  } else if (ks::tvk::BstrLen(name) != 0) {
    return 1;
  }
  return Order<int32_t>(index, other.index);
}

bool CKSIM::IsEmpty() const noexcept { return Compare(CKSIM()) == 0; }

void CopyWholeRecord(CKSIM& to, const CKSIM& from) {
  const bool named = ks::tvk::BstrLen(from.name) != 0;
  to = from;
  if (named && !to.name) {
    to.Clear();
    throw ks::tvk::TaskBadAlloc();
  }
}
