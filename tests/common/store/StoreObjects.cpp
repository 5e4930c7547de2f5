// The store's counted objects. Each keeps the shared state alive and counts
// itself in it while it lives.
#include <cstring>
#include <utility>

#include "StoreState.h"
#include "support/WideText.h"

namespace ks::testing {

namespace {

// Reference counting for the objects with a single interface. An object starts with one reference,
// which belongs to whoever created it, and deletes itself when the last is released. The count is
// a plain integer, so one object must not be shared between threads without a lock.
template <typename Interface>
class Counted : public Interface {
 public:
  explicit Counted(std::shared_ptr<StoreState> state) : state_(std::move(state)) {
    ++state_->liveObjects;
  }
  // state_ is destroyed only after this body, so the shared state is still there to be counted
  // down, even when this object holds the last pointer to it.
  virtual ~Counted() { --state_->liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Only IUnknown is answered; a query for the object's own interface by its identifier gets
    // E_NOINTERFACE.
    if (iid == IID_IUnknown) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because references_ is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  std::shared_ptr<StoreState> state_;

 private:
  ULONG references_ = 1;
};

// A query collects its conditions in a record, which serves both for matching and as the entry the
// test can look at later. first and second are only recorded; they have no influence on the
// result.
class QueryObject : public Counted<IOvsQuery> {
 public:
  QueryObject(std::shared_ptr<StoreState> state, const GUID& itemClass, int32_t first,
              int32_t second)
      : Counted(std::move(state)) {
    record.itemClass = itemClass;
    record.first = first;
    record.second = second;
  }

  HRESULT STDMETHODCALLTYPE AddCondition(uint32_t property, int32_t value) override {
    // Enter comes before the work: when it yields a status, the call answers that and changes
    // nothing. The other store calls here follow the same pattern.
    if (auto failed = state_->Enter(StoreCall::AddCondition)) return *failed;
    record.conditions.emplace_back(property, value);
    return S_OK;
  }

  // The identifiers of the items that match, in the store's order.
  std::vector<GUID> Run() const {
    // A copy is logged on each run, before matching, so a run that finds nothing is recorded too,
    // with the conditions it had at that moment.
    state_->queries.push_back(record);
    std::vector<GUID> found;
    for (const StoredItem& item : state_->items) {
      if (item.itemClass != record.itemClass) continue;
      bool match = true;
      for (const auto& [property, value] : record.conditions) {
        const auto at = item.working.find(property);
        // All conditions must hold, against the working state, so uncommitted changes count. With
        // the condition (7, 3), an item whose property 7 is the int 3 matches; one that lacks it,
        // or holds a text there, does not. Without conditions every item of the class matches.
        match = match && at != item.working.end() && std::holds_alternative<int32_t>(at->second) &&
                std::get<int32_t>(at->second) == value;
      }
      if (match) found.push_back(item.id);
    }
    return found;
  }

  QueryRecord record;
};

class IdEnumeratorObject : public Counted<IOvsIdEnumerator> {
 public:
  IdEnumeratorObject(std::shared_ptr<StoreState> state, std::vector<GUID> ids)
      : Counted(std::move(state)), ids_(std::move(ids)) {}

  // The host's table has an out count here; a store may write it without
  // looking, so the double refuses a null one.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, GUID* ids, uint32_t* fetched) override {
    if (!fetched) return E_POINTER;
    *fetched = 0;
    if (auto failed = state_->Enter(StoreCall::NextId)) return *failed;
    if (!ids) return E_POINTER;
    uint32_t delivered = 0;
    while (delivered < count && next_ < ids_.size()) ids[delivered++] = ids_[next_++];
    *fetched = delivered;
    // S_FALSE means fewer than asked for. With three identifiers and a count of 2, the calls
    // deliver 2 with S_OK, 1 with S_FALSE, then 0 with S_FALSE.
    return delivered == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<GUID> ids_;
  size_t next_ = 0;
};

// Holds only the identifier and looks the item up again on each call. No pointer into the store's
// list can go stale, and once the item is gone the calls answer kNoSuchItem.
class ItemObject : public Counted<IOvsItem> {
 public:
  ItemObject(std::shared_ptr<StoreState> state, const GUID& id)
      : Counted(std::move(state)), id_(id) {}

  HRESULT STDMETHODCALLTYPE SetInt(uint32_t property, int32_t value) override {
    // Logged before Enter, so that a request made to fail still shows up among the requests.
    state_->requests.push_back({StoreCall::SetInt, property});
    if (auto failed = state_->Enter(StoreCall::SetInt)) return *failed;
    StoredItem* item = state_->Find(id_);
    if (!item) return kNoSuchItem;
    item->working[property] = value;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetText(uint32_t property, const WCHAR* text) override {
    state_->requests.push_back({StoreCall::SetText, property});
    if (auto failed = state_->Enter(StoreCall::SetText)) return *failed;
    StoredItem* item = state_->Find(id_);
    if (!item) return kNoSuchItem;
    // A null text is stored as an empty optional, which keeps it distinct from a missing property.
    // Either form replaces an earlier value, whatever its type.
    item->working[property] =
        text ? std::optional<tvk::WideString>(text) : std::optional<tvk::WideString>();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInt(uint32_t property, int32_t* value) override {
    state_->requests.push_back({StoreCall::GetInt, property});
    if (auto failed = state_->Enter(StoreCall::GetInt)) return *failed;
    // On this and the later failures *value is left as the caller set it.
    if (!value) return E_POINTER;
    StoredItem* item = state_->Find(id_);
    if (!item) return kNoSuchItem;
    const auto at = item->working.find(property);
    if (at == item->working.end() || !std::holds_alternative<int32_t>(at->second))
      return kMissingProperty;
    *value = std::get<int32_t>(at->second);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetText(uint32_t property, WCHAR** text) override {
    state_->requests.push_back({StoreCall::GetText, property});
    // Cleared before Enter, so a failed call leaves no stale pointer for the caller to free.
    if (text) *text = nullptr;
    if (auto failed = state_->Enter(StoreCall::GetText)) return *failed;
    if (!text) return E_POINTER;
    StoredItem* item = state_->Find(id_);
    if (!item) return kNoSuchItem;
    const auto at = item->working.find(property);
    if (at == item->working.end() ||
        !std::holds_alternative<std::optional<tvk::WideString>>(at->second))
      return kMissingProperty;
    const auto& value = std::get<std::optional<tvk::WideString>>(at->second);
    // The property exists but its text is null: success with a null pointer, unlike
    // kMissingProperty.
    if (!value) return S_OK;
    // Includes the terminator: "abc" takes 4 characters, 8 bytes with a 2-byte WCHAR. The caller
    // owns the copy and frees it with CoTaskMemFree.
    const size_t bytes = (value->size() + 1) * sizeof(WCHAR);
    WCHAR* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, value->c_str(), bytes);
    *text = copy;
    return S_OK;
  }

 private:
  GUID id_;
};

// Walks a list of identifiers fixed when the query ran, so items added later do not appear. Item
// objects are made only on delivery, each with one reference for the caller.
class ItemEnumeratorObject : public Counted<IOvsItemEnumerator> {
 public:
  ItemEnumeratorObject(std::shared_ptr<StoreState> state, std::vector<GUID> ids)
      : Counted(std::move(state)), ids_(std::move(ids)) {}

  // As the identifier enumerator: the out count must be given.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, IOvsItem** items, uint32_t* fetched) override {
    if (!fetched) return E_POINTER;
    *fetched = 0;
    // All count slots are cleared first, so after a failed or short call the undelivered ones are
    // null.
    if (items)
      for (uint32_t i = 0; i < count; ++i) items[i] = nullptr;
    if (auto failed = state_->Enter(StoreCall::NextItem)) return *failed;
    if (!items) return E_POINTER;
    uint32_t delivered = 0;
    while (delivered < count && next_ < ids_.size())
      items[delivered++] = new ItemObject(state_, ids_[next_++]);
    *fetched = delivered;
    return delivered == count ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    if (auto failed = state_->Enter(StoreCall::ResetItems)) return *failed;
    // Goes back to the start of the same list; the query is not run again.
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<GUID> ids_;
  size_t next_ = 0;
};

// Both interfaces have a slot CreateQuery of the same form; these sides
// tell the two apart.
struct ConfigurationSide : IOvsConfiguration {
  HRESULT STDMETHODCALLTYPE CreateQuery(GUID itemClass, int32_t first, int32_t second,
                                        IOvsQuery** query) override {
    // Passing the StoreCall along lets a test count or fail this slot separately from the
    // listing's, though both end in the same MakeQuery.
    return MakeQuery(StoreCall::CreateQuery, itemClass, first, second, query);
  }
  virtual HRESULT MakeQuery(StoreCall call, const GUID& itemClass, int32_t first, int32_t second,
                            IOvsQuery** query) = 0;
};
struct ListingSide : IOvsItemListing {
  HRESULT STDMETHODCALLTYPE CreateQuery(GUID itemClass, int32_t first, int32_t second,
                                        IOvsQuery** query) override {
    return MakeListingQuery(StoreCall::ListingCreateQuery, itemClass, first, second, query);
  }
  virtual HRESULT MakeListingQuery(StoreCall call, const GUID& itemClass, int32_t first,
                                   int32_t second, IOvsQuery** query) = 0;
};

// The configuration answers IOvsConfiguration and, unless told otherwise,
// IOvsItemListing.
class ConfigurationObject : public ConfigurationSide, public ListingSide {
 public:
  // Counted serves one interface, so this class with two does its own counting. One count covers
  // both sides: a reference taken through either keeps the whole object alive.
  explicit ConfigurationObject(std::shared_ptr<StoreState> state) : state_(std::move(state)) {
    ++state_->liveObjects;
  }
  virtual ~ConfigurationObject() { --state_->liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is reachable through both bases. Answering with the configuration side whichever
    // pointer was asked keeps the object's identity the same, as COM requires.
    if (iid == IID_IUnknown) {
      *out = static_cast<IOvsConfiguration*>(static_cast<ConfigurationSide*>(this));
    } else if (iid == IID_IOvsItemListing && state_->offerListing) {
      *out = static_cast<IOvsItemListing*>(static_cast<ListingSide*>(this));
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Commit(int32_t, int32_t) override {
    if (auto failed = state_->Enter(StoreCall::Commit)) return *failed;
    // If the last commit left 3 and the working value is 5, Commit makes the committed value 5,
    // while Discard sets the working value back to 3.
    for (StoredItem& item : state_->items) item.committed = item.working;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Discard() override {
    if (auto failed = state_->Enter(StoreCall::Discard)) return *failed;
    for (StoredItem& item : state_->items) item.working = item.committed;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenItem(GUID itemId, IOvsItem** item) override {
    if (item) *item = nullptr;
    if (auto failed = state_->Enter(StoreCall::OpenItem)) return *failed;
    if (!item) return E_POINTER;
    // An unknown identifier is refused here, before an object is made for it.
    if (!state_->Find(itemId)) return kNoSuchItem;
    *item = new ItemObject(state_, itemId);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsIdEnumerator** ids) override {
    if (ids) *ids = nullptr;
    if (auto failed = state_->Enter(StoreCall::RunQuery)) return *failed;
    // Run belongs to the double's own class, not to the interface. The cast gives null for a null
    // query or another implementation's, and both are answered with E_INVALIDARG.
    QueryObject* ours = dynamic_cast<QueryObject*>(query);
    if (!ids || !ours) return E_INVALIDARG;
    *ids = new IdEnumeratorObject(state_, ours->Run());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsItemEnumerator** items) override {
    if (items) *items = nullptr;
    if (auto failed = state_->Enter(StoreCall::ListingRunQuery)) return *failed;
    // As above, the query runs at once and only its results are kept, so the caller may release it
    // before enumerating.
    QueryObject* ours = dynamic_cast<QueryObject*>(query);
    if (!items || !ours) return E_INVALIDARG;
    *items = new ItemEnumeratorObject(state_, ours->Run());
    return S_OK;
  }

  HRESULT MakeListingQuery(StoreCall call, const GUID& itemClass, int32_t first, int32_t second,
                           IOvsQuery** query) override {
    return MakeQuery(call, itemClass, first, second, query);
  }

  HRESULT MakeQuery(StoreCall call, const GUID& itemClass, int32_t first, int32_t second,
                    IOvsQuery** query) override {
    if (query) *query = nullptr;
    if (auto failed = state_->Enter(call)) return *failed;
    if (!query) return E_POINTER;
    *query = new QueryObject(state_, itemClass, first, second);
    return S_OK;
  }

 private:
  std::shared_ptr<StoreState> state_;
  ULONG references_ = 1;
};

}  // namespace

// The caller receives the object's first reference and must release it.
IOvsConfiguration* NewConfiguration(const std::shared_ptr<StoreState>& state) {
  return new ConfigurationObject(state);
}

IOvsItem* NewItem(const std::shared_ptr<StoreState>& state, const GUID& id) {
  // The identifier is not checked: an unknown one still yields an object, whose calls then answer
  // kNoSuchItem.
  return new ItemObject(state, id);
}

}  // namespace ks::testing
