// An item record (the 52-byte CKSIM of the boundary) that the host owns: it
// starts empty, frees its name (SysFreeString) and extra block
// (CoTaskMemFree) when it goes or is refilled, and hands its address to
// the module's calls that fill or read a record.
#pragma once

#include <windows.h>

#include <string>

#include "host/ItemRecord.h"

struct CKSIM;

namespace orvale {

class ItemRecord {
 public:
  ItemRecord();
  ~ItemRecord();
  ItemRecord(const ItemRecord&) = delete;
  ItemRecord& operator=(const ItemRecord&) = delete;
  ItemRecord(ItemRecord&& other) noexcept;
  ItemRecord& operator=(ItemRecord&& other) noexcept;

  // For the module's calls: the record to fill (what it held is freed
  // first) or to read.
  CKSIM* Fill();
  const CKSIM* Get() const;

  // The name in UTF-8 ("" for none).
  std::string Name() const;
  int32_t Index() const { return record_.index; }

  void Clear();

 private:
  HostItemRecord record_;
};

}  // namespace orvale
