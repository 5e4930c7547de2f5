// The shared state behind a MemoryStore and its objects.
#pragma once

#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "MemoryStore.h"

namespace ks::testing {

// An int, or a text that may be null.
using PropertyValue = std::variant<int32_t, std::optional<tvk::WideString>>;
using Properties = std::map<uint32_t, PropertyValue>;

struct StoredItem {
  GUID id;
  GUID itemClass;
  Properties working;
  Properties committed;
};

struct StoreState {
  std::vector<StoredItem> items;
  bool offerListing = true;
  long liveObjects = 0;
  unsigned long counts[16] = {};
  unsigned long totalCalls = 0;
  std::vector<PropertyRequest> requests;
  std::vector<QueryRecord> queries;

  // Failure of one call at its nth occurrence (counted from arming).
  struct CallFailure {
    StoreCall call;
    unsigned long remaining;
    HRESULT status;
  };
  std::vector<CallFailure> callFailures;
  // Failure of the nth call of all.
  unsigned long nthRemaining = 0;
  bool nthPersistent = false;
  HRESULT nthStatus = E_FAIL;

  // Counts one call; the status to answer instead when it is to fail.
  std::optional<HRESULT> Enter(StoreCall call);

  StoredItem* Find(const GUID& id);
};

// Objects of the store.
IOvsConfiguration* NewConfiguration(const std::shared_ptr<StoreState>& state);
IOvsItem* NewItem(const std::shared_ptr<StoreState>& state, const GUID& id);

}  // namespace ks::testing
