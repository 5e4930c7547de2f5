// The store's counted objects: the configuration (with its item listing),
// queries, the identifier and item enumerators, and items. Each keeps the
// shared state alive and counts itself in it while it lives. No exception
// leaves a slot: running out of memory answers E_OUTOFMEMORY.
#include <cstring>
#include <new>
#include <utility>

#include "StoreState.h"

namespace ovs {

namespace {

// Runs a slot's body; an exception becomes a status.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the process.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Answered only by this store's own queries, so that RunQuery can tell
// them from anyone else's without looking inside a foreign object.
// {6F0C2B51-3D47-4E8A-9B1E-5A7C0D2E9F31}
constexpr IID kIidStoreQuery = {
    0x6F0C2B51, 0x3D47, 0x4E8A, {0x9B, 0x1E, 0x5A, 0x7C, 0x0D, 0x2E, 0x9F, 0x31}};

// Common base of the objects with a single interface. The count starts at one, and that reference
// belongs to whoever receives the new object, so the slots hand out the result of `new` without
// calling AddRef.
template <typename Interface>
class Counted : public Interface {
 public:
  explicit Counted(std::shared_ptr<StoreState> state) : state_(std::move(state)) {
    ++state_->liveObjects;
  }
  // The body runs before state_ is destroyed, so the count is still there to lower even when this
  // object is the last owner of the state.
  virtual ~Counted() { --state_->liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is the one identifier answered here. Callers get the object's own interface through
    // the typed out parameter of the slot that made it.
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
    // Copied out first, because the member is gone once the object deletes itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  std::shared_ptr<StoreState> state_;

 private:
  ULONG references_ = 1;
};

// Gathers a class, two numbers and any added conditions in `record`; no matching happens until
// RunQuery calls Run.
class QueryObject : public Counted<IOvsQuery> {
 public:
  QueryObject(std::shared_ptr<StoreState> state, const GUID& itemClass, int32_t first,
              int32_t second)
      : Counted(std::move(state)) {
    record.itemClass = itemClass;
    record.first = first;
    record.second = second;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // A null `out` falls through to the base, which answers E_POINTER.
    if (out && iid == kIidStoreQuery) {
      // Not a reference: the caller holds the query for as long as it
      // looks at it.
      *out = this;
      return S_OK;
    }
    return Counted::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE AddCondition(uint32_t property, int32_t value) override {
    return Guarded([&] {
      // Enter comes before the slot's work in this and the other slots: if it gives a status, the
      // slot answers with that and the record stays as it was.
      if (auto failed = state_->Enter(StoreCall::AddCondition)) return *failed;
      record.conditions.emplace_back(property, value);
      return S_OK;
    });
  }

  // The identifiers of the items that match, in the store's order; the
  // query is recorded as run.
  std::vector<GUID> Run() const {
    // Recorded before the matching, so a run that throws is still listed, and running one query
    // twice lists it twice.
    state_->queries.push_back(record);
    return state_->Run(record);
  }

  QueryRecord record;
};

// This store's query behind `query`, or null.
QueryObject* OwnQuery(IOvsQuery* query) {
  // A null query and another implementation's query both end as null, which the RunQuery slots
  // refuse with E_INVALIDARG. There is nothing to release afterwards, since the private identifier
  // adds no reference.
  if (!query) return nullptr;
  void* own = nullptr;
  if (FAILED(query->QueryInterface(kIidStoreQuery, &own))) return nullptr;
  // The cast from void* is right only because QueryInterface stored a QueryObject pointer, not an
  // interface pointer. Keep the two in step.
  return static_cast<QueryObject*>(own);
}

// Walks a list of identifiers fixed when the query ran; later changes to the store do not alter
// it.
class IdEnumeratorObject : public Counted<IOvsIdEnumerator> {
 public:
  IdEnumeratorObject(std::shared_ptr<StoreState> state, std::vector<GUID> ids)
      : Counted(std::move(state)), ids_(std::move(ids)) {}

  // The host's table has an out count here; a caller may rely on it being
  // written, so the store refuses a null one.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, GUID* ids, uint32_t* fetched) override {
    // A null count is refused before Enter hears of the call, a null `ids` only after.
    if (!fetched) return E_POINTER;
    *fetched = 0;
    if (auto failed = state_->Enter(StoreCall::NextId)) return *failed;
    if (!ids) return E_POINTER;
    uint32_t delivered = 0;
    while (delivered < count && next_ < ids_.size()) ids[delivered++] = ids_[next_++];
    *fetched = delivered;
    // With five identifiers and a count of 2, the calls deliver 2, 2 and 1, and the third answers
    // S_FALSE. With four, the third call delivers 0 and S_FALSE, so a full last batch does not
    // reveal the end.
    return delivered == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<GUID> ids_;
  size_t next_ = 0;
};

// Holds just the identifier and looks the item up in the working state on each call. An item that
// has since gone therefore answers kNoSuchItem instead of leaving a dangling pointer.
class ItemObject : public Counted<IOvsItem> {
 public:
  ItemObject(std::shared_ptr<StoreState> state, const GUID& id)
      : Counted(std::move(state)), id_(id) {}

  HRESULT STDMETHODCALLTYPE SetInt(uint32_t property, int32_t value) override {
    return Guarded([&] {
      // Overwrites a value of either kind: after SetInt on a property that held text, GetText
      // answers kMissingProperty.
      return Change(StoreCall::SetInt, property,
                    [&](Properties& properties) { properties[property] = value; });
    });
  }

  HRESULT STDMETHODCALLTYPE SetText(uint32_t property, const WCHAR* text) override {
    return Guarded([&] {
      return Change(StoreCall::SetText, property, [&](Properties& properties) {
        // A null text is stored as a property without text, which differs from an absent property:
        // GetText then answers S_OK with null, not kMissingProperty.
        properties[property] = text ? std::optional<Text>(text) : std::optional<Text>();
      });
    });
  }

  HRESULT STDMETHODCALLTYPE GetInt(uint32_t property, int32_t* value) override {
    return Guarded([&] {
      // Noted before Enter, so refused requests are listed too.
      state_->requests.push_back({StoreCall::GetInt, property});
      if (auto failed = state_->Enter(StoreCall::GetInt)) return *failed;
      if (!value) return E_POINTER;
      const Properties* properties = state_->Working(id_);
      if (!properties) return kNoSuchItem;
      const auto at = properties->find(property);
      // A property that holds text counts as missing here, just like one that is not there.
      if (at == properties->end() || !std::holds_alternative<int32_t>(at->second))
        return kMissingProperty;
      *value = std::get<int32_t>(at->second);
      return S_OK;
    });
  }

  // The text goes out in task memory, which the caller frees with
  // CoTaskMemFree; a null text goes out as null.
  HRESULT STDMETHODCALLTYPE GetText(uint32_t property, WCHAR** text) override {
    return Guarded([&] {
      state_->requests.push_back({StoreCall::GetText, property});
      // Cleared ahead of every check, so the caller finds null after any failure.
      if (text) *text = nullptr;
      if (auto failed = state_->Enter(StoreCall::GetText)) return *failed;
      if (!text) return E_POINTER;
      const Properties* properties = state_->Working(id_);
      if (!properties) return kNoSuchItem;
      const auto at = properties->find(property);
      if (at == properties->end() || !std::holds_alternative<std::optional<Text>>(at->second))
        return kMissingProperty;
      const auto& value = std::get<std::optional<Text>>(at->second);
      if (!value) return S_OK;
      // One more for the terminator, which c_str() supplies to the copy: "Bench 1" has 7
      // characters, so 8 are copied, 16 bytes where WCHAR is two bytes wide.
      const size_t bytes = (value->size() + 1) * sizeof(WCHAR);
      WCHAR* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
      if (!copy) return E_OUTOFMEMORY;
      std::memcpy(copy, value->c_str(), bytes);
      *text = copy;
      return S_OK;
    });
  }

 private:
  // The common path of SetInt and SetText: note the request, pass Enter, begin the change, then
  // apply `edit`. The edit comes last, so a refused call leaves the properties untouched.
  template <typename Edit>
  HRESULT Change(StoreCall call, uint32_t property, Edit edit) {
    state_->requests.push_back({call, property});
    if (auto failed = state_->Enter(call)) return *failed;
    // Asked first so that writing to a missing item does not begin a change. The pointer is not
    // kept, because BeginChange may replace what it points to.
    if (!state_->Working(id_)) return kNoSuchItem;
    const HRESULT status = state_->BeginChange();
    if (FAILED(status)) return status;
    // Taking the lock may have read the file again.
    Properties* properties = state_->EditWorking(id_);
    // The item may have been there before BeginChange and be gone from the file as read again.
    if (!properties) return kNoSuchItem;
    edit(*properties);
    return S_OK;
  }

  GUID id_;
};

// Makes item objects on demand from a fixed list of identifiers. It does not check that an item
// still exists; a missing one shows when the object is used.
class ItemEnumeratorObject : public Counted<IOvsItemEnumerator> {
 public:
  ItemEnumeratorObject(std::shared_ptr<StoreState> state, std::vector<GUID> ids)
      : Counted(std::move(state)), ids_(std::move(ids)) {}

  // As the identifier enumerator: the out count must be given.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, IOvsItem** items, uint32_t* fetched) override {
    if (!fetched) return E_POINTER;
    *fetched = 0;
    // Clears all `count` entries, even if fewer will be delivered, so the array must have room for
    // that many.
    if (items)
      for (uint32_t i = 0; i < count; ++i) items[i] = nullptr;
    if (auto failed = state_->Enter(StoreCall::NextItem)) return *failed;
    if (!items) return E_POINTER;
    uint32_t delivered = 0;
    // next_ stays put until the whole batch exists. If next_ is 3 and the third allocation fails,
    // `delivered` is 2, both objects are released, and a repeated call starts again at index 3.
    const HRESULT status = Guarded([&] {
      for (; delivered < count && next_ + delivered < ids_.size(); ++delivered)
        items[delivered] = new ItemObject(state_, ids_[next_ + delivered]);
      return S_OK;
    });
    if (FAILED(status)) {
      // All or nothing: what was made goes again.
      for (uint32_t i = 0; i < delivered; ++i) {
        items[i]->Release();
        items[i] = nullptr;
      }
      return status;
    }
    next_ += delivered;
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
  // Passes on which interface was called, so that Enter can tell the two slots apart although both
  // end in the same MakeQuery.
  HRESULT STDMETHODCALLTYPE CreateQuery(GUID itemClass, int32_t first, int32_t second,
                                        IOvsQuery** query) override {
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
// IOvsItemListing. Its first table is the configuration's, so a pointer to
// the object is a configuration pointer.
class ConfigurationObject : public ConfigurationSide, public ListingSide {
 public:
  // Does its own counting instead of using Counted, which has one interface as its base. Both
  // tables here share one reference count, so a Release through either can delete the object.
  explicit ConfigurationObject(std::shared_ptr<StoreState> state) : state_(std::move(state)) {
    ++state_->liveObjects;
  }
  virtual ~ConfigurationObject() { --state_->liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // COM expects the same IUnknown pointer from every request. Both bases lead to an IUnknown, so
    // the cast names the configuration's. The listing is refused as an unknown interface while
    // offerListing is off.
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

  // The two arguments have no effect on the commit.
  HRESULT STDMETHODCALLTYPE Commit(int32_t, int32_t) override {
    return Guarded([&] {
      if (auto failed = state_->Enter(StoreCall::Commit)) return *failed;
      return state_->Commit();
    });
  }

  HRESULT STDMETHODCALLTYPE Discard() override {
    return Guarded([&] {
      if (auto failed = state_->Enter(StoreCall::Discard)) return *failed;
      return state_->Discard();
    });
  }

  HRESULT STDMETHODCALLTYPE OpenItem(GUID itemId, IOvsItem** item) override {
    return Guarded([&] {
      if (item) *item = nullptr;
      if (auto failed = state_->Enter(StoreCall::OpenItem)) return *failed;
      if (!item) return E_POINTER;
      // Unlike the item enumerator, this checks for the item before making an object for it.
      if (!state_->Working(itemId)) return kNoSuchItem;
      *item = new ItemObject(state_, itemId);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsIdEnumerator** ids) override {
    return Guarded([&] {
      if (ids) *ids = nullptr;
      if (auto failed = state_->Enter(StoreCall::RunQuery)) return *failed;
      QueryObject* ours = OwnQuery(query);
      // Checked before Run, so a refused query is neither run nor recorded.
      if (!ids || !ours) return E_INVALIDARG;
      *ids = new IdEnumeratorObject(state_, ours->Run());
      return S_OK;
    });
  }

  // The listing's counterpart, told apart by the type of the out parameter; it delivers item
  // objects where the other delivers identifiers.
  HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsItemEnumerator** items) override {
    return Guarded([&] {
      if (items) *items = nullptr;
      if (auto failed = state_->Enter(StoreCall::ListingRunQuery)) return *failed;
      QueryObject* ours = OwnQuery(query);
      if (!items || !ours) return E_INVALIDARG;
      *items = new ItemEnumeratorObject(state_, ours->Run());
      return S_OK;
    });
  }

  HRESULT MakeListingQuery(StoreCall call, const GUID& itemClass, int32_t first, int32_t second,
                           IOvsQuery** query) override {
    // Both CreateQuery slots meet here; `call` still says which one it was.
    return MakeQuery(call, itemClass, first, second, query);
  }

  HRESULT MakeQuery(StoreCall call, const GUID& itemClass, int32_t first, int32_t second,
                    IOvsQuery** query) override {
    return Guarded([&] {
      if (query) *query = nullptr;
      if (auto failed = state_->Enter(call)) return *failed;
      // The class is not checked, so a query can be made for any class.
      if (!query) return E_POINTER;
      *query = new QueryObject(state_, itemClass, first, second);
      return S_OK;
    });
  }

 private:
  std::shared_ptr<StoreState> state_;
  ULONG references_ = 1;
};

}  // namespace

// The caller owns the one reference and must release it. This is not a slot and has no Guarded, so
// running out of memory throws.
IOvsConfiguration* NewConfigurationObject(const std::shared_ptr<StoreState>& state) {
  return new ConfigurationObject(state);
}

// Does not check that `id` names an item; the object's own calls answer kNoSuchItem if it does
// not.
IOvsItem* NewItemObject(const std::shared_ptr<StoreState>& state, const GUID& id) {
  return new ItemObject(state, id);
}

}  // namespace ovs
