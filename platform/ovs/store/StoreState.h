// The state of one store, shared by its handles and its objects: the items
// in their working and committed states, the file and lock of a file store,
// the failure control and the observations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DocumentCache.h"
#include "StoreFile.h"
#include "StoreLock.h"
#include "host/StoreInterfaces.h"
#include "ovs/StoreTypes.h"

namespace ovs {

// An item's properties in each state are shared, never changed in place,
// between the states, the documents of the cache and other opens of the
// same bytes; the working state is copied before its first change.
struct StoredItem {
  GUID id;
  GUID itemClass;
  // Null: the item is not in that state (added or removed since the last
  // commit).
  std::shared_ptr<const Properties> working;
  std::shared_ptr<const Properties> committed;
  // `working` itself when it is this item's own copy, which nothing else
  // shares and changes may go into; else null.
  Properties* editable = nullptr;

  // The working properties to change (the item must be in the working
  // state): its own copy, made now when it has none.
  Properties& Edit();
  // The working state taken as committed: both share it from now on.
  void CommitWorking();
  // The committed state taken as working.
  void DropWorking();
};

struct StoreState {
  StoreState();
  ~StoreState();

  std::vector<StoredItem> items;
  // Where Find found an item last (any value: it is checked).
  size_t lastFound = 0;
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
  const Properties* Working(const GUID& id);
  // The same to change (a copy of its own first).
  Properties* EditWorking(const GUID& id);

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
  // Replaces every item with those of a document, in both states.
  void Reset(const SharedItems& document);

 private:
  void DropChanges();
  void ReleaseLock();
};

// Objects of the store, each with one reference for the caller.
IOvsConfiguration* NewConfigurationObject(const std::shared_ptr<StoreState>& state);
IOvsItem* NewItemObject(const std::shared_ptr<StoreState>& state, const GUID& id);

// Reads the document of a store file; used at opening and when a change
// finds that the file changed. When the bytes are those of `known` (read
// before), they are not parsed again and `items` stays empty; bytes parsed
// or written before in this process are not parsed again either
// (DocumentCache.h). Sets the message on failure.
HRESULT LoadStoreFile(StoreState& state, std::optional<std::string>* bytes, SharedItems* items,
                      const std::optional<std::string>* known = nullptr);

}  // namespace ovs
