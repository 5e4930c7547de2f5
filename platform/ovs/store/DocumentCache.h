// The documents this process parsed or wrote last, keyed by their exact
// bytes, so that the same bytes are parsed once however often they are
// opened: a host that reads a store, copies it into a scratch file that the
// module opens and commits, and reads the result, parses one document and
// writes one. The file is still read at every open (another process may
// have changed it); only the parse of bytes seen before is saved.
//
// Items are shared, never changed: a store that changes an item takes a
// copy of its properties first. The cache holds a few documents of a
// bounded size and is used from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ovs/StoreTypes.h"

namespace ovs {

// The items of a document as stores share them.
using SharedItems = std::vector<SharedItem>;

class DocumentCache {
 public:
  // The documents kept at most, and the largest one kept (a station's
  // store takes kilobytes).
  static constexpr size_t kDocuments = 4;
  static constexpr size_t kLargestDocument = size_t{4} << 20;

  // The one cache of the process.
  static DocumentCache& Shared();

  // The items of a document of exactly `bytes` that was kept; false when
  // there is none.
  bool Find(const std::string& bytes, SharedItems* items);
  // Keeps the items of `bytes` as the one used last (the one used longest
  // ago goes when too many are kept); a document beyond kLargestDocument
  // is not kept.
  void Keep(const std::string& bytes, const SharedItems& items);
  // The items of a store document's bytes: those kept for the same bytes,
  // or read (and kept). False, with what is wrong in `problem`, for a
  // document that is refused.
  bool Read(const std::string& bytes, SharedItems* items, std::string* problem);
  // Documents Read has parsed so far.
  unsigned long Parses() const { return parses_.load(); }

 private:
  struct Entry {
    std::string bytes;
    SharedItems items;
  };
  std::atomic<unsigned long> parses_{0};
  std::mutex mutex_;
  // The one used last first.
  std::vector<Entry> entries_;
};

}  // namespace ovs
