/*
 * Keeps parsed documents in a short vector ordered by last use, guarded by one mutex. Read tries
 * Find first and, on a miss, parses and passes the result to Keep. The mutex is not held while
 * parsing, so two threads may parse the same bytes at once; the later Keep then replaces the
 * earlier entry.
 */
#include "DocumentCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "StoreDocument.h"

namespace ovs {

DocumentCache& DocumentCache::Shared() {
  static DocumentCache* const cache = new DocumentCache();  // outlives every store
  return *cache;
}

bool DocumentCache::Find(const std::string& bytes, SharedItems* items) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].bytes.size() != bytes.size() ||
        std::memcmp(entries_[i].bytes.data(), bytes.data(), bytes.size()) != 0)
      continue;
    *items = entries_[i].items;
    // Moves the hit to the front and keeps the others in order: a hit on C in A, B, C gives C, A,
    // B.
    if (i != 0) std::rotate(entries_.begin(), entries_.begin() + i, entries_.begin() + i + 1);
    return true;
  }
  return false;
}

void DocumentCache::Keep(const std::string& bytes, const SharedItems& items) {
  if (bytes.size() > kLargestDocument) return;
  Entry entry{bytes, items};
  const std::lock_guard<std::mutex> lock(mutex_);
  // Dropping an equal entry first avoids duplicates and spares the oldest document when the cache
  // is full.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->bytes == entry.bytes) {
      entries_.erase(it);
      break;
    }
  }
  if (entries_.size() >= kDocuments) entries_.pop_back();
  entries_.insert(entries_.begin(), std::move(entry));
}

bool DocumentCache::Read(const std::string& bytes, SharedItems* items, std::string* problem) {
  if (Find(bytes, items)) return true;
  ++parses_;
  std::vector<ItemView> views;
  // A refused document is not kept, so the same bytes are parsed and counted again next time.
  if (!ReadStoreDocument(bytes, &views, problem)) return false;
  SharedItems read;
  read.reserve(views.size());
  for (ItemView& view : views)
    read.push_back(SharedItem{view.id, view.itemClass,
                              std::make_shared<const Properties>(std::move(view.properties))});
  Keep(bytes, read);
  *items = std::move(read);
  return true;
}

}  // namespace ovs
