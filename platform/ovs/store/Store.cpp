/*
 * Keeps each item in a working and a committed state, with a file behind them if the store has
 * one. Store is a thin handle that forwards to a StoreState shared by its copies. A pending change
 * first passes BeginChange, which for a file store takes the lock and reads the file again; Commit
 * then writes the working state, and Discard returns to the committed one. BeginChange may replace
 * the whole item list, so pointers from Find have to be fetched again after it.
 */
#include "ovs/Store.h"

#include <atomic>
#include <mutex>
#include <random>
#include <utility>

#include "DocumentWriter.h"
#include "LastError.h"
#include "StoreState.h"

namespace ovs {

namespace {

// Copied into each StoreState as it is made, so a new default does not reach stores that already
// exist.
std::atomic<unsigned long> defaultLockTimeoutMs{10000};

}  // namespace

// ---- the shared state ----------------------------------------------------

Properties& StoredItem::Edit() {
  // The working map may be shared with the committed state or with the loaded document, so the
  // first edit copies it. While `editable` is set it points into that private copy, and later
  // edits go there directly.
  if (!editable) {
    auto own = std::make_shared<Properties>(*working);
    editable = own.get();
    working = std::move(own);
  }
  return *editable;
}

void StoredItem::CommitWorking() {
  committed = working;
  // Both states now share one map. An edit through the old pointer would change the committed
  // state too, so the next one has to copy again.
  editable = nullptr;
}

void StoredItem::DropWorking() {
  // An item added since the last commit has no committed state, so its working state becomes null
  // and DropChanges removes the entry.
  working = committed;
  editable = nullptr;
}

StoreState::StoreState() : lockTimeoutMs(defaultLockTimeoutMs.load()) {}
StoreState::~StoreState() = default;

std::optional<HRESULT> StoreState::Enter(StoreCall call) {
  ++counts[static_cast<int>(call)];
  ++totalCalls;
  for (auto it = callFailures.begin(); it != callFailures.end(); ++it) {
    if (it->call != call) continue;
    // Each planned failure for this call counts down on its own: with 3 remaining, two calls pass
    // and the third fails. The return follows the erase at once because the iterator is no longer
    // valid.
    if (--it->remaining == 0) {
      const HRESULT status = it->status;
      callFailures.erase(it);
      return status;
    }
  }
  if (nthRemaining != 0) {
    // 1 means that this very call is due. A persistent failure stays at 1 and so hits the later
    // calls too, otherwise 0 switches it off. Calls that failed in the loop above do not count
    // towards it.
    if (nthRemaining == 1) {
      if (!nthPersistent) nthRemaining = 0;
      return nthStatus;
    }
    --nthRemaining;
  }
  return std::nullopt;
}

StoredItem* StoreState::Find(const GUID& id) {
  // Callers ask for one item many times in a row (every property of a
  // board): the one found last is tried first.
  if (lastFound < items.size() && items[lastFound].id == id) return &items[lastFound];
  // lastFound is only a hint, checked for range and id before use, so it need not be reset when
  // the list is replaced or gets shorter.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == id) {
      lastFound = i;
      return &items[i];
    }
  }
  return nullptr;
}

const Properties* StoreState::Working(const GUID& id) {
  StoredItem* item = Find(id);
  // Null both for an unknown item and for one whose removal is still pending.
  return item && item->working ? item->working.get() : nullptr;
}

Properties* StoreState::EditWorking(const GUID& id) {
  StoredItem* item = Find(id);
  return item && item->working ? &item->Edit() : nullptr;
}

HRESULT StoreState::BeginChange() {
  // Once the lock or the reread has failed, later changes get the same status until DropChanges
  // clears it, so that a set of changes with a gap is not committed.
  if (FAILED(refused)) return refused;
  // An in-memory store has nothing to lock. With the lock already held the file must not be read
  // again, since Reset would throw away the pending changes.
  if (!file || lock->Held()) return S_OK;
  ClearLastErrorMessage();
  std::string problem;
  HRESULT status = lock->Acquire(lockTimeoutMs, &problem);
  if (SUCCEEDED(status)) {
    // Another open may have committed since this one read the file: its
    // changes are the base of this one's (there are none pending yet, as
    // the lock comes with the first change).
    // The file is read again, and parsed only when it changed.
    std::optional<std::string> bytes;
    SharedItems document;
    status = LoadStoreFile(*this, &bytes, &document, &fileBytes);
    if (SUCCEEDED(status)) {
      // For unchanged bytes `document` comes back empty, so a Reset without this test would empty
      // the store. A file that has disappeared gives no bytes, which differs from the known ones
      // and rightly leads to an empty list.
      if (bytes != fileBytes) {
        Reset(document);
        fileBytes = std::move(bytes);
      }
      return S_OK;
    }
    // LoadStoreFile has already set the message; the lock is given back because no change will
    // follow.
    lock->Release();
  } else {
    SetLastErrorMessage(problem);
  }
  refused = status;
  return status;
}

bool StoreState::Differs() const {
  for (const StoredItem& item : items) {
    if (item.working == item.committed) continue;  // shared, or in neither state
    // One null pointer alone means an item added or removed. Two maps are compared by value, so
    // setting a property to the value it already had is no difference.
    if (!item.working || !item.committed || *item.working != *item.committed) return true;
  }
  return false;
}

HRESULT StoreState::Commit() {
  if (FAILED(refused)) {
    // Some change was lost: none of them may be written.
    const HRESULT status = refused;
    DropChanges();
    return status;
  }
  // Without differences the file is not written, but the lock taken for the change is still
  // released below.
  if (Differs()) {
    if (file) {
      ClearLastErrorMessage();
      DocumentWriter writer(items.size());
      SharedItems written;
      written.reserve(items.size());
      for (const StoredItem& item : items) {
        // An item whose removal is pending is left out of the document; its entry in the list goes
        // only after the write has succeeded.
        if (!item.working) continue;
        writer.Add(item.id, item.itemClass, *item.working);
        written.push_back(SharedItem{item.id, item.itemClass, item.working});
      }
      std::string bytes = writer.Finish();
      std::string problem;
      // The file is replaced before any state in memory moves, so a failure leaves working and
      // committed as they were.
      const HRESULT status = file->Replace(bytes, &problem);
      if (FAILED(status)) {
        // The changes stay pending (and the lock held) for another try or
        // a discard.
        SetLastErrorMessage(problem);
        return status;
      }
      // What was written need not be parsed when it is opened again (when
      // it reads back as these very items).
      if (writer.Exact()) DocumentCache::Shared().Keep(bytes, written);
      // Remembered as the file's content, so the next BeginChange recognises this store's own
      // write and keeps its items. The move comes last because the cache needs the bytes first.
      fileBytes = std::move(bytes);
    }
    std::vector<StoredItem> kept;
    for (StoredItem& item : items) {
      item.CommitWorking();
      // A removed item has now become null in both states, and its entry is dropped.
      if (item.committed) kept.push_back(std::move(item));
    }
    items = std::move(kept);
  }
  ReleaseLock();
  return S_OK;
}

HRESULT StoreState::Discard() {
  DropChanges();
  return S_OK;
}

void StoreState::DropChanges() {
  std::vector<StoredItem> kept;
  for (StoredItem& item : items) {
    item.DropWorking();
    if (item.working) kept.push_back(std::move(item));
  }
  items = std::move(kept);
  // With the changes gone the failure no longer matters, and the next change may try for the lock
  // again.
  refused = S_OK;
  ReleaseLock();
}

void StoreState::ReleaseLock() {
  // An in-memory store has no lock. For a file store this also runs when no change had taken the
  // lock.
  if (lock) lock->Release();
}

// Both states get the same pointer, so a freshly loaded store shows no differences and copies no
// properties until an edit.
void StoreState::Reset(const SharedItems& document) {
  items.clear();
  items.reserve(document.size());
  for (const SharedItem& item : document)
    items.push_back(StoredItem{item.id, item.itemClass, item.properties, item.properties});
}

// An item has to meet all conditions, and a query without any finds every working item of its
// class. A property that is missing or holds a text meets none.
std::vector<GUID> StoreState::Run(const QueryRecord& query) const {
  std::vector<GUID> found;
  for (const StoredItem& item : items) {
    if (!item.working || item.itemClass != query.itemClass) continue;
    bool match = true;
    for (const auto& [property, value] : query.conditions) {
      const auto at = item.working->find(property);
      // The order of the tests matters: the iterator may be read only when it is not the end, and
      // std::get throws if the value is a text.
      match = match && at != item.working->end() && std::holds_alternative<int32_t>(at->second) &&
              std::get<int32_t>(at->second) == value;
    }
    if (match) found.push_back(item.id);
  }
  return found;
}

std::vector<ItemView> StoreState::Views(bool committedState) const {
  std::vector<ItemView> views;
  for (const StoredItem& item : items) {
    const std::shared_ptr<const Properties>& properties =
        committedState ? item.committed : item.working;
    if (properties) views.push_back(ItemView{item.id, item.itemClass, *properties});
  }
  return views;
}

// `items` is empty on success both when there is no file and when the bytes equal `known`; the
// caller has to tell these apart by `bytes`.
HRESULT LoadStoreFile(StoreState& state, std::optional<std::string>* bytes, SharedItems* items,
                      const std::optional<std::string>* known) {
  std::string problem;
  HRESULT status = state.file->Read(bytes, &problem);
  if (FAILED(status)) {
    SetLastErrorMessage(problem);
    return status;
  }
  items->clear();
  if (!*bytes) return S_OK;                    // no file yet: an empty store
  if (known && *known == *bytes) return S_OK;  // as it was read before: nothing to parse
  if (!DocumentCache::Shared().Read(**bytes, items, &problem)) {
    SetLastErrorMessage(state.file->Path() + ": " + problem);
    return kStoreCorrupt;
  }
  return S_OK;
}

// ---- the handle ----------------------------------------------------------

Store::Store() : state_(std::make_shared<StoreState>()) {}
Store::Store(std::shared_ptr<StoreState> state) : state_(std::move(state)) {}
Store::~Store() = default;
Store::Store(const Store& other) = default;
Store& Store::operator=(const Store& other) = default;

namespace {

// A file store of `path`: its file read here (`given` null) or as given.
HRESULT OpenStoreFile(const std::string& path, const std::optional<std::string>* given,
                      std::shared_ptr<StoreState>* out) {
  ClearLastErrorMessage();
  if (path.empty()) {
    SetLastErrorMessage("no store file named");
    return E_INVALIDARG;
  }
  auto state = std::make_shared<StoreState>();
  state->file = std::make_unique<StoreFile>(path);
  state->lock = std::make_unique<StoreLock>(path);
  SharedItems document;
  // A null pointer means that the file is to be read. A pointer to an empty optional means that
  // there is no file, and the store starts empty without looking at the disk.
  if (given) {
    state->fileBytes = *given;
    if (*given) {
      std::string problem;
      if (!DocumentCache::Shared().Read(**given, &document, &problem)) {
        SetLastErrorMessage(path + ": " + problem);
        return kStoreCorrupt;
      }
    }
  } else {
    const HRESULT status = LoadStoreFile(*state, &state->fileBytes, &document);
    if (FAILED(status)) return status;
  }
  state->Reset(document);
  *out = std::move(state);
  return S_OK;
}

}  // namespace

HRESULT Store::OpenFile(const std::string& path, Store* out) {
  if (!out) return E_POINTER;
  std::shared_ptr<StoreState> state;
  const HRESULT status = OpenStoreFile(path, nullptr, &state);
  if (SUCCEEDED(status)) *out = Store(std::move(state));
  return status;
}

HRESULT Store::OpenFile(const std::string& path, const std::optional<std::string>& bytes,
                        Store* out) {
  if (!out) return E_POINTER;
  std::shared_ptr<StoreState> state;
  const HRESULT status = OpenStoreFile(path, &bytes, &state);
  if (SUCCEEDED(status)) *out = Store(std::move(state));
  return status;
}

const std::string& Store::Path() const {
  // The result is a reference, so a store without a file needs an empty string that outlives the
  // call.
  static const std::string none;
  return state_->file ? state_->file->Path() : none;
}

HRESULT Store::AddItem(const GUID& id, const GUID& itemClass, Apply apply) {
  StoredItem* found = state_->Find(id);
  // An entry without a working state is a pending removal. A pending add may bring it back, an add
  // at once may not.
  if (found && (found->working || apply == Apply::AtOnce)) return E_INVALIDARG;
  if (apply == Apply::Pending) {
    const HRESULT status = state_->BeginChange();
    if (FAILED(status)) return status;
    found = state_->Find(id);  // the file may have been read again
    if (found && found->working) return E_INVALIDARG;
    if (found) {
      // Removed since the last commit: back, with no properties.
      found->itemClass = itemClass;
      found->working = std::make_shared<const Properties>();
      found->editable = nullptr;
    } else {
      state_->items.push_back(
          StoredItem{id, itemClass, std::make_shared<const Properties>(), nullptr});
    }
    return S_OK;
  }
  // One empty map serves both states, so the new item is no pending difference and neither the
  // lock nor the file is touched.
  const auto none = std::make_shared<const Properties>();
  state_->items.push_back(StoredItem{id, itemClass, none, none});
  return S_OK;
}

HRESULT Store::RemoveItem(const GUID& id, Apply apply) {
  // Tested before BeginChange so that an unknown item does not take the lock, and again after it,
  // since the reread may have dropped the item.
  if (!state_->Working(id)) return kNoSuchItem;
  if (apply == Apply::Pending) {
    const HRESULT status = state_->BeginChange();
    if (FAILED(status)) return status;
    StoredItem* item = state_->Find(id);
    if (!item || !item->working) return kNoSuchItem;
    // The entry stays with a null working state: Commit needs it to see the removal, and Discard
    // to undo it.
    item->working.reset();
    item->editable = nullptr;
    return S_OK;
  }
  // Removal at once erases the entry itself, and with it both states and any pending change to the
  // item.
  for (auto it = state_->items.begin(); it != state_->items.end(); ++it) {
    if (it->id == id) {
      state_->items.erase(it);
      break;
    }
  }
  return S_OK;
}

namespace {

// Applies `change` to the item's properties in the states that `apply`
// names.
template <typename Change>
HRESULT ChangeProperties(StoreState& state, const GUID& id, Apply apply, Change change) {
  if (!state.Working(id)) return kNoSuchItem;
  if (apply == Apply::Pending) {
    const HRESULT status = state.BeginChange();
    if (FAILED(status)) return status;
    Properties* working = state.EditWorking(id);
    if (!working) return kNoSuchItem;
    change(*working);
    return S_OK;
  }
  StoredItem* item = state.Find(id);
  // A change at once is applied to each state separately, so pending changes to other properties
  // remain pending. Working and committed may then be two equal maps, which Differs compares by
  // value.
  change(item->Edit());
  if (item->committed) {
    // The committed map may be shared, so it is copied and replaced, not edited in place.
    auto committed = std::make_shared<Properties>(*item->committed);
    change(*committed);
    item->committed = std::move(committed);
  }
  return S_OK;
}

}  // namespace

HRESULT Store::SetInt(const GUID& item, uint32_t property, int32_t value, Apply apply) {
  return ChangeProperties(*state_, item, apply,
                          [&](Properties& properties) { properties[property] = value; });
}

HRESULT Store::SetText(const GUID& item, uint32_t property, const Text& text, Apply apply) {
  return ChangeProperties(*state_, item, apply, [&](Properties& properties) {
    properties[property] = std::optional<Text>(text);
  });
}

HRESULT Store::SetNullText(const GUID& item, uint32_t property, Apply apply) {
  return ChangeProperties(*state_, item, apply, [&](Properties& properties) {
    // The property stays present with a null text, unlike after RemoveProperty, which takes it out
    // of the map.
    properties[property] = std::optional<Text>();
  });
}

HRESULT Store::RemoveProperty(const GUID& item, uint32_t property, Apply apply) {
  return ChangeProperties(*state_, item, apply,
                          [&](Properties& properties) { properties.erase(property); });
}

GUID Store::NewItemId() {
  // A version 4 (random) identifier.
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  // The generator is shared by all threads and changes with each draw, so both draws are made
  // under the lock.
  std::lock_guard<std::mutex> lock(mutex);
  const uint64_t high = random();
  const uint64_t low = random();
  GUID id;
  id.Data1 = static_cast<uint32_t>(high >> 32);
  id.Data2 = static_cast<uint16_t>(high >> 16);
  // The mask clears the top four bits and 0x4000 sets them to version 4: 0xABCD becomes 0x4BCD.
  id.Data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<uint8_t>(low >> (8 * (7 - i)));
  // The top two bits become 10, the variant of RFC 4122: 0xFF turns into 0xBF and 0x00 into 0x80.
  id.Data4[0] = static_cast<uint8_t>((id.Data4[0] & 0x3F) | 0x80);
  return id;
}

std::vector<ItemView> Store::Items() const { return state_->Views(false); }

std::vector<SharedItem> Store::SharedItems() const {
  std::vector<SharedItem> shared;
  shared.reserve(state_->items.size());
  for (const StoredItem& item : state_->items)
    if (item.working) shared.push_back(SharedItem{item.id, item.itemClass, item.working});
  return shared;
}

std::vector<ItemView> Store::CommittedItems() const { return state_->Views(true); }

namespace {

std::optional<PropertyValue> Lookup(const std::shared_ptr<const Properties>& properties,
                                    uint32_t property) {
  // No value comes back for an unknown item, one absent from this state, or a missing property. A
  // null text does come back, as a value holding an empty optional.
  if (!properties) return std::nullopt;
  const auto at = properties->find(property);
  if (at == properties->end()) return std::nullopt;
  return at->second;
}

}  // namespace

std::optional<PropertyValue> Store::Value(const GUID& item, uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? Lookup(stored->working, property) : std::nullopt;
}

std::optional<PropertyValue> Store::CommittedValue(const GUID& item, uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? Lookup(stored->committed, property) : std::nullopt;
}

size_t Store::ItemCount() const { return state_->items.size(); }
bool Store::HasUncommittedChanges() const { return state_->Differs(); }

HRESULT Store::Commit() { return state_->Commit(); }
HRESULT Store::Discard() { return state_->Discard(); }

HRESULT Store::LockForChanges() { return state_->BeginChange(); }
bool Store::HoldsLock() const { return state_->lock && state_->lock->Held(); }
void Store::AddScratchFolder(const std::string& folder) { StoreFile::AddScratchFolder(folder); }
void Store::ForgetScratchFolder(const std::string& folder) {
  StoreFile::ForgetScratchFolder(folder);
}
void Store::SetLockTimeout(unsigned long milliseconds) { state_->lockTimeoutMs = milliseconds; }
void Store::SetDefaultLockTimeout(unsigned long milliseconds) {
  defaultLockTimeoutMs = milliseconds;
}
unsigned long Store::DefaultLockTimeout() { return defaultLockTimeoutMs.load(); }

IOvsConfiguration* Store::NewConfiguration() { return NewConfigurationObject(state_); }

IOvsItem* Store::NewItem(const GUID& item) {
  // An item whose removal is pending gets no object either, as it has no working state.
  if (!state_->Working(item)) return nullptr;
  return NewItemObject(state_, item);
}

void Store::OfferItemListing(bool offer) { state_->offerListing = offer; }

void Store::FailCall(StoreCall call, unsigned long occurrence, HRESULT status) {
  // Enter decrements before it compares with zero, so an occurrence of 0 would not fire on the
  // next call; it is ignored.
  if (occurrence == 0) return;
  state_->callFailures.push_back(StoreState::CallFailure{call, occurrence, status});
}

void Store::FailNthCall(unsigned long nth, bool persistent, HRESULT status) {
  // Counted from the calls after this one: 1 fails the very next, and 0 switches the failure off.
  state_->nthRemaining = nth;
  state_->nthPersistent = persistent;
  state_->nthStatus = status;
}

void Store::FailCommitStep(CommitStep step, HRESULT status) {
  if (state_->file) state_->file->FailStep(step, status);
}

void Store::ClearFailures() {
  // Takes back the planned failures only; the call counts and recorded queries stay until
  // ClearObservations.
  state_->callFailures.clear();
  state_->nthRemaining = 0;
  if (state_->file) state_->file->ClearFailure();
}

unsigned long Store::Calls(StoreCall call) const { return state_->counts[static_cast<int>(call)]; }

unsigned long Store::TotalCalls() const { return state_->totalCalls; }

const std::vector<PropertyRequest>& Store::PropertyRequests() const { return state_->requests; }

const std::vector<QueryRecord>& Store::Queries() const { return state_->queries; }

void Store::ClearObservations() {
  for (unsigned long& count : state_->counts) count = 0;
  state_->totalCalls = 0;
  state_->requests.clear();
  state_->queries.clear();
}

long Store::LiveObjects() const { return state_->liveObjects; }

unsigned long Store::DocumentsParsed() { return DocumentCache::Shared().Parses(); }

}  // namespace ovs
