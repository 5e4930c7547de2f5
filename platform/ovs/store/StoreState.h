// The state of one store, shared by its handles and its objects: the items
// in their working and committed states, the file and lock of a file store,
// the failure control and the observations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreFile.h"
#include "StoreLock.h"
#include "host/StoreInterfaces.h"
#include "ovs/StoreTypes.h"

namespace ovs {

struct StoredItem {
  GUID id;
  GUID itemClass;
  // nullopt: the item is not in that state (added or removed since the
  // last commit).
  std::optional<Properties> working;
  std::optional<Properties> committed;
};

struct StoreState {
  StoreState();
  ~StoreState();

  std::vector<StoredItem> items;
  bool offerListing = true;
  long liveObjects = 0;

  // Observations.
  unsigned long counts[kStoreCallCount] = {};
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

  // A file store's file, the bytes last read or written (nullopt: there was
  // no file) and its lock. Null for an in-memory store.
  std::unique_ptr<StoreFile> file;
  std::optional<std::string> fileBytes;
  std::unique_ptr<StoreLock> lock;
  unsigned long lockTimeoutMs = 0;
  // Set when a change could not take the lock: every later change and the
  // commit answer it until the changes are dropped.
  HRESULT refused = S_OK;

  // Counts one call; the status to answer instead when it is to fail.
  std::optional<HRESULT> Enter(StoreCall call);

  // The item with `id` in any state, or null.
  StoredItem* Find(const GUID& id);
  // Its working properties, or null when the working state lacks it.
  Properties* Working(const GUID& id);

  // Before a pending change: a file store takes its lock and, when the file
  // changed since it was read, reads it again. S_OK, or the refusal.
  HRESULT BeginChange();
  // Makes the working state permanent (writing the file of a file store
  // when something changed) and releases the lock.
  HRESULT Commit();
  // Drops the working state's changes and releases the lock.
  HRESULT Discard();
  bool Differs() const;

  // The identifiers of the working items that match `query`, in order.
  std::vector<GUID> Run(const QueryRecord& query) const;

  // Views of one state.
  std::vector<ItemView> Views(bool committedState) const;
  // Replaces every item with those of `views`, in both states.
  void Reset(const std::vector<ItemView>& views);

 private:
  void DropChanges();
  void ReleaseLock();
};

// Objects of the store, each with one reference for the caller.
IOvsConfiguration* NewConfigurationObject(const std::shared_ptr<StoreState>& state);
IOvsItem* NewItemObject(const std::shared_ptr<StoreState>& state, const GUID& id);

// Reads the document of a store file; used at opening and when a change
// finds that the file changed. When the bytes are those of `known` (read
// before), they are not parsed again and `items` stays empty. Sets the
// message on failure.
HRESULT LoadStoreFile(StoreState& state, std::optional<std::string>* bytes,
                      std::vector<ItemView>* items,
                      const std::optional<std::string>* known = nullptr);

}  // namespace ovs
