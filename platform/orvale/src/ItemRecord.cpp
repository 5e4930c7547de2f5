/*
 * Owns one C record with the string and the memory block it points to. Fill empties the record and
 * lends it out for writing, Get lends it for reading, and Clear frees what it holds. A move hands
 * the pointers over, so that a single object frees them.
 */
#include "orvale/ItemRecord.h"

#include <cstring>

#include "orvale/TextConversion.h"

namespace orvale {

ItemRecord::ItemRecord() {
  std::memset(&record_, 0, sizeof record_);
  record_.cbSize = kItemRecordSize;
}

ItemRecord::~ItemRecord() { Clear(); }

ItemRecord::ItemRecord(ItemRecord&& other) noexcept : record_(other.record_) {
  // Without this wipe both destructors would free the same name and extra.
  std::memset(&other.record_, 0, sizeof other.record_);
  other.record_.cbSize = kItemRecordSize;
}

ItemRecord& ItemRecord::operator=(ItemRecord&& other) noexcept {
  if (this != &other) {
    Clear();
    record_ = other.record_;
    std::memset(&other.record_, 0, sizeof other.record_);
    other.record_.cbSize = kItemRecordSize;
  }
  return *this;
}

CKSIM* ItemRecord::Fill() {
  // Contents from an earlier fill are freed here, since overwriting their pointers would leak
  // them.
  Clear();
  return reinterpret_cast<CKSIM*>(&record_);
}

const CKSIM* ItemRecord::Get() const { return reinterpret_cast<const CKSIM*>(&record_); }

std::string ItemRecord::Name() const { return Utf8FromBstr(record_.name); }

void ItemRecord::Clear() {
  if (record_.name) SysFreeString(record_.name);
  if (record_.extra) CoTaskMemFree(record_.extra);
  std::memset(&record_, 0, sizeof record_);
  record_.cbSize = kItemRecordSize;
}

}  // namespace orvale
