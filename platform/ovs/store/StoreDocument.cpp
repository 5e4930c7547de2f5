/*
 * Turns a list of items into document text and back. Reading tries the quick scan first and gives
 * the same bytes to the full reader when that declines or runs out of memory.
 */
#include "StoreDocument.h"

#include <new>

#include "DocumentScanner.h"
#include "DocumentTreeReader.h"
#include "DocumentWriter.h"

namespace ovs {

std::string WriteStoreDocument(const std::vector<ItemView>& items) {
  DocumentWriter writer(items.size());
  for (const ItemView& item : items) writer.Add(item.id, item.itemClass, item.properties);
  return writer.Finish();
}

bool ReadStoreDocument(const std::string& bytes, std::vector<ItemView>* items,
                       std::string* problem) {
  try {
    // Filled apart from `items`, so a declined scan leaves nothing half-read in the caller's
    // vector.
    std::vector<ItemView> scanned;
    if (ScanStoreDocument(bytes, &scanned)) {
      *items = std::move(scanned);
      return true;
    }
  } catch (const std::bad_alloc&) {
    // The full reader meets the same want of memory and says so.
  }
  return ReadDocumentTree(bytes, items, problem);
}

}  // namespace ovs
