// The host's configuration store: items of a class with int and text
// properties, served to the module through the configuration object and its
// queries, enumerators and items (host/StoreInterfaces.h), and to the host
// program and the tests through this class.
//
// A store lives in memory or in a store file (JSON). Property changes go to
// a working state that Commit makes permanent and Discard drops. A file
// store reads its file when it is opened (a missing file is an empty store)
// and writes it whole at a commit that changes something: into a temporary
// file beside it, flushed to the disk and renamed over the store, so the
// file is always either the old store or the new one.
//
// Two opens of one store file never interleave their changes: the first
// change takes a lock on the store (the lock file "<store>.lock" beside
// it) and holds it until the commit or discard, or until the store is
// closed. A second open that wants to change the store waits for the lock,
// up to its lock timeout, then reads the file again if it changed, so its
// changes apply after the first open's commit. When the wait runs out, the
// change and every later one answer kStoreLocked, and so does the commit,
// which then drops the changes and writes nothing.
//
// A Store is a handle: copies share one store, which lives as long as a
// handle or one of its objects. A store is used from one thread at a time;
// separate opens of one file may be used from separate threads.
//
// Every call into the store's objects can be made to fail (a chosen call at
// its nth occurrence, or the nth call of all, once or from then on, with a
// chosen status), and so can each step of committing a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/StoreInterfaces.h"
#include "ovs/StoreExport.h"
#include "ovs/StoreTypes.h"

namespace ovs {

struct StoreState;

class OVSSTORE_API Store {
 public:
  // A new, empty in-memory store.
  Store();
  ~Store();
  Store(const Store& other);
  Store& operator=(const Store& other);

  // Opens the store file at `path` (in the system's narrow encoding). On
  // failure answers the status, leaves `out` as it was and leaves a
  // message naming the file and what is wrong in LastErrorMessage().
  static HRESULT OpenFile(const std::string& path, Store* out);
  // The same for the store file at `path` as `bytes` hold it (nullopt: no
  // file), read by the caller: nothing is read again.
  static HRESULT OpenFile(const std::string& path, const std::optional<std::string>& bytes,
                          Store* out);
  // Whether both handles are of one store.
  bool SameStore(const Store& other) const { return state_ == other.state_; }

  // The store file; empty for an in-memory store.
  const std::string& Path() const;

  // Changing the contents. Pending changes of a file store take its lock
  // first and answer its status when they cannot. AddItem refuses an
  // identifier that the store holds (E_INVALIDARG); the others answer
  // kNoSuchItem for an item that is not there.
  HRESULT AddItem(const GUID& id, const GUID& itemClass, Apply apply = Apply::Pending);
  HRESULT RemoveItem(const GUID& id, Apply apply = Apply::Pending);
  HRESULT SetInt(const GUID& item, uint32_t property, int32_t value, Apply apply = Apply::Pending);
  HRESULT SetText(const GUID& item, uint32_t property, const Text& text,
                  Apply apply = Apply::Pending);
  // A text property whose value is null.
  HRESULT SetNullText(const GUID& item, uint32_t property, Apply apply = Apply::Pending);
  HRESULT RemoveProperty(const GUID& item, uint32_t property, Apply apply = Apply::Pending);
  // A new random item identifier.
  static GUID NewItemId();

  // The working state, in the store's order, as the store's objects see it.
  std::vector<ItemView> Items() const;
  // The same without copying the properties: the store's own, shared.
  std::vector<SharedItem> SharedItems() const;
  std::optional<PropertyValue> Value(const GUID& item, uint32_t property) const;
  // The state of the last commit.
  std::vector<ItemView> CommittedItems() const;
  std::optional<PropertyValue> CommittedValue(const GUID& item, uint32_t property) const;
  // Items held in either state (those removed since the last commit too).
  size_t ItemCount() const;
  bool HasUncommittedChanges() const;

  // Commit and discard as the configuration's slots 12 and 13 do them,
  // without counting a call or meeting a call failure.
  HRESULT Commit();
  HRESULT Discard();

  // Takes the lock of a file store now, as the first change would (S_OK
  // at once for an in-memory store).
  HRESULT LockForChanges();
  bool HoldsLock() const;
  // Store files in `folder` (a path with its trailing separator) are
  // scratch copies that nothing keeps after this process, such as a host's
  // private folder of one command: their commits are written and renamed
  // as any other's, but not flushed to the disk. Until ForgetScratchFolder.
  static void AddScratchFolder(const std::string& folder);
  static void ForgetScratchFolder(const std::string& folder);

  // How long a change waits for another open's lock; the default applies
  // to stores opened later.
  void SetLockTimeout(unsigned long milliseconds);
  static void SetDefaultLockTimeout(unsigned long milliseconds);
  static unsigned long DefaultLockTimeout();

  // The configuration object, with one reference for the caller.
  IOvsConfiguration* NewConfiguration();
  // An item object, with one reference for the caller; null for an
  // identifier the working state does not hold.
  IOvsItem* NewItem(const GUID& item);
  // Whether the configuration answers the item-listing interface (it does
  // unless told otherwise).
  void OfferItemListing(bool offer);

  // Failures. A failed call answers `status` without doing its work (its
  // out pointers are cleared), so a success status can be injected too.
  void FailCall(StoreCall call, unsigned long occurrence = 1, HRESULT status = E_FAIL);
  void FailNthCall(unsigned long nth, bool persistent = false, HRESULT status = E_FAIL);
  // The next commit that writes the file fails at `step` with `status`.
  void FailCommitStep(CommitStep step, HRESULT status = E_FAIL);
  void ClearFailures();

  // Observations.
  unsigned long Calls(StoreCall call) const;
  unsigned long TotalCalls() const;
  const std::vector<PropertyRequest>& PropertyRequests() const;
  const std::vector<QueryRecord>& Queries() const;
  void ClearObservations();
  // Objects of the store not yet released.
  long LiveObjects() const;
  // Store documents this process has parsed so far (bytes parsed or
  // written before are not parsed again while they are kept).
  static unsigned long DocumentsParsed();

 private:
  explicit Store(std::shared_ptr<StoreState> state);
  std::shared_ptr<StoreState> state_;
};

}  // namespace ovs
