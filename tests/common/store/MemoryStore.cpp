#include "MemoryStore.h"

#include "StoreState.h"

namespace ks::testing {

namespace {

const PropertyValue* Lookup(const Properties& properties, uint32_t property) {
  const auto found = properties.find(property);
  return found == properties.end() ? nullptr : &found->second;
}

std::optional<int32_t> IntOf(const PropertyValue* value) {
  if (!value || !std::holds_alternative<int32_t>(*value)) return std::nullopt;
  return std::get<int32_t>(*value);
}

std::optional<tvk::WideString> TextOf(const PropertyValue* value) {
  if (!value || !std::holds_alternative<std::optional<tvk::WideString>>(*value))
    return std::nullopt;
  return std::get<std::optional<tvk::WideString>>(*value).value_or(tvk::WideString());
}

}  // namespace

std::optional<HRESULT> StoreState::Enter(StoreCall call) {
  ++counts[static_cast<int>(call)];
  ++totalCalls;
  for (auto it = callFailures.begin(); it != callFailures.end(); ++it) {
    if (it->call != call) continue;
    if (--it->remaining == 0) {
      const HRESULT status = it->status;
      callFailures.erase(it);
      return status;
    }
  }
  if (nthRemaining != 0) {
    if (nthRemaining == 1) {
      if (!nthPersistent) nthRemaining = 0;
      return nthStatus;
    }
    --nthRemaining;
  }
  return std::nullopt;
}

StoredItem* StoreState::Find(const GUID& id) {
  for (StoredItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

MemoryStore::MemoryStore() : state_(std::make_shared<StoreState>()) {}
MemoryStore::~MemoryStore() = default;

GUID MemoryStore::AddItem(const GUID& itemClass) {
  // Identifiers that differ in every part, so that a mixed-up GUID shows.
  const uint32_t n = static_cast<uint32_t>(state_->items.size()) + 1;
  GUID id = {0x1D000000u + n,
             static_cast<uint16_t>(0x2000 + n),
             static_cast<uint16_t>(0x3000 + n),
             {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, static_cast<uint8_t>(n)}};
  state_->items.push_back(StoredItem{id, itemClass, {}, {}});
  return id;
}

void MemoryStore::SetInt(const GUID& item, uint32_t property, int32_t value) {
  StoredItem* stored = state_->Find(item);
  stored->working[property] = value;
  stored->committed[property] = value;
}

void MemoryStore::SetText(const GUID& item, uint32_t property, const tvk::WideString& text) {
  StoredItem* stored = state_->Find(item);
  stored->working[property] = std::optional<tvk::WideString>(text);
  stored->committed[property] = std::optional<tvk::WideString>(text);
}

void MemoryStore::SetNullText(const GUID& item, uint32_t property) {
  StoredItem* stored = state_->Find(item);
  stored->working[property] = std::optional<tvk::WideString>();
  stored->committed[property] = std::optional<tvk::WideString>();
}

void MemoryStore::RemoveProperty(const GUID& item, uint32_t property) {
  StoredItem* stored = state_->Find(item);
  stored->working.erase(property);
  stored->committed.erase(property);
}

std::optional<int32_t> MemoryStore::Int(const GUID& item, uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? IntOf(Lookup(stored->working, property)) : std::nullopt;
}

std::optional<tvk::WideString> MemoryStore::Text(const GUID& item, uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? TextOf(Lookup(stored->working, property)) : std::nullopt;
}

std::optional<int32_t> MemoryStore::CommittedInt(const GUID& item, uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? IntOf(Lookup(stored->committed, property)) : std::nullopt;
}

std::optional<tvk::WideString> MemoryStore::CommittedText(const GUID& item,
                                                          uint32_t property) const {
  const StoredItem* stored = state_->Find(item);
  return stored ? TextOf(Lookup(stored->committed, property)) : std::nullopt;
}

bool MemoryStore::HasUncommittedChanges() const {
  for (const StoredItem& item : state_->items)
    if (item.working != item.committed) return true;
  return false;
}

InterfaceHolder<IOvsConfiguration> MemoryStore::Configuration() {
  return InterfaceHolder<IOvsConfiguration>::Attach(NewConfiguration(state_));
}

InterfaceHolder<IOvsItem> MemoryStore::Item(const GUID& item) {
  if (!state_->Find(item)) return nullptr;
  return InterfaceHolder<IOvsItem>::Attach(NewItem(state_, item));
}

void MemoryStore::OfferItemListing(bool offer) { state_->offerListing = offer; }

void MemoryStore::FailCall(StoreCall call, unsigned long occurrence, HRESULT status) {
  if (occurrence == 0) return;
  state_->callFailures.push_back(StoreState::CallFailure{call, occurrence, status});
}

void MemoryStore::FailNthCall(unsigned long nth, bool persistent, HRESULT status) {
  state_->nthRemaining = nth;
  state_->nthPersistent = persistent;
  state_->nthStatus = status;
}

void MemoryStore::ClearFailures() {
  state_->callFailures.clear();
  state_->nthRemaining = 0;
}

unsigned long MemoryStore::Calls(StoreCall call) const {
  return state_->counts[static_cast<int>(call)];
}

unsigned long MemoryStore::TotalCalls() const { return state_->totalCalls; }

const std::vector<PropertyRequest>& MemoryStore::PropertyRequests() const {
  return state_->requests;
}

const std::vector<QueryRecord>& MemoryStore::Queries() const { return state_->queries; }

void MemoryStore::ClearObservations() {
  for (unsigned long& count : state_->counts) count = 0;
  state_->totalCalls = 0;
  state_->requests.clear();
  state_->queries.clear();
}

long MemoryStore::LiveObjects() const { return state_->liveObjects; }

}  // namespace ks::testing
