// Records, vectors and objects for the collections' tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "MakeObject.h"
#include "collections/CKSIM.h"
#include "collections/ItemVector.h"
#include "core/ComObject.h"
#include "host/Identifiers.h"
#include "support/WideText.h"

namespace fixtures {

using ks::tvk::WideString;

inline constexpr GUID kNullGuid = {};

// The text of a record's name; "<null>" for a null name.
inline WideString NameOf(const CKSIM& record) {
  return record.name ? WideString(record.name, SysStringLen(record.name)) : WSTR("<null>");
}
inline WideString TextOf(BSTR text) {
  return text ? WideString(text, SysStringLen(text)) : WSTR("<null>");
}

// A board's item as the copier makes it: named, indexed, of the GPIB class.
inline CKSIM MakeItem(const WCHAR* name, int32_t index,
                      const GUID& classId = kGpibInterfaceClassId) {
  CKSIM item;
  item.name = name ? SysAllocString(name) : nullptr;
  item.index = index;
  item.classId = classId;
  return item;
}

// Gives `record` its own extra block of `count` 16-byte elements, byte i
// holding seed + i.
inline void GiveExtra(CKSIM& record, uint32_t count, uint8_t seed) {
  record.extra = CoTaskMemAlloc(count * CKSIM::kExtraElementSize);
  record.extraCount = count;
  auto* bytes = static_cast<uint8_t*>(record.extra);
  for (size_t i = 0; i < count * CKSIM::kExtraElementSize; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i);
}

inline std::vector<uint8_t> ExtraBytes(const CKSIM& record) {
  const auto* bytes = static_cast<const uint8_t*>(record.extra);
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + record.extraCount * CKSIM::kExtraElementSize);
}

// Every field of the empty record, cbSize included.
inline void ExpectEmpty(const CKSIM& record) {
  EXPECT_EQ(record.cbSize, 52u);
  EXPECT_EQ(record.name, nullptr);
  EXPECT_EQ(std::memcmp(&record.itemId, &kNullGuid, sizeof(GUID)), 0);
  EXPECT_EQ(record.index, 0);
  EXPECT_EQ(std::memcmp(&record.classId, &kNullGuid, sizeof(GUID)), 0);
  EXPECT_EQ(record.extra, nullptr);
  EXPECT_EQ(record.extraCount, 0u);
}

// What a record copied out under a fault run must hold: the whole record
// when the failure was not met; when it was, either E_OUTOFMEMORY with the
// empty record (the extra block failed) or S_OK with everything but the
// name (a name that cannot be copied arrives as null, unreported).
inline void ExpectCopyOutcome(const ks::testing::FaultRun& run, HRESULT status, const CKSIM& out,
                              const CKSIM& expected) {
  if (run.Met() && status == E_OUTOFMEMORY) {
    ExpectEmpty(out);
    return;
  }
  EXPECT_EQ(status, S_OK) << run;
  if (run.Met())
    EXPECT_EQ(out.name, nullptr) << run;
  else
    EXPECT_EQ(NameOf(out), NameOf(expected)) << run;
  EXPECT_EQ(out.index, expected.index);
  EXPECT_EQ(ExtraBytes(out), ExtraBytes(expected));
}

// What a copy that gives the whole record or nothing must have done: a met
// failure is E_OUTOFMEMORY with the empty record, anything else S_OK with
// the name, index and extra block of `expected`.
inline void ExpectWholeCopyOutcome(const ks::testing::FaultRun& run, HRESULT status,
                                   const CKSIM& out, const CKSIM& expected) {
  if (run.Met()) {
    EXPECT_EQ(status, E_OUTOFMEMORY) << run;
    ExpectEmpty(out);
    return;
  }
  EXPECT_EQ(status, S_OK) << run;
  EXPECT_EQ(NameOf(out), NameOf(expected)) << run;
  EXPECT_EQ(out.index, expected.index);
  EXPECT_EQ(ExtraBytes(out), ExtraBytes(expected));
}

// A vector of items named "GPIB0", "GPIB1", ... in the module's allocator.
inline ItemVector* MakeBoardItems(int count) {
  auto* items = new ItemVector();
  items->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    WideString name = WSTR("GPIB");
    for (char c : std::to_string(i)) name.push_back(static_cast<WCHAR>(c));
    CKSIM item = MakeItem(name.c_str(), i);
    items->push_back(item);
  }
  return items;
}

// Frees a BSTR a test received.
struct BstrHolder {
  BSTR p = nullptr;
  ~BstrHolder() { SysFreeString(p); }
  BSTR* put() {
    SysFreeString(p);
    p = nullptr;
    return &p;
  }
};

}  // namespace fixtures
