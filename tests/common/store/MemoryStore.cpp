/*
 * Forwards the tests' calls to an ovs::Store, translating its property values on the way. Set-up
 * calls pass Apply::AtOnce, so they need no commit; reads take either the working or the committed
 * value and go through the two converters below. Whether the store was made under a name decides
 * what the destructor and ConfigurationText do.
 */
#include "MemoryStore.h"

#include "ovs/NamedStores.h"

namespace ks::testing {

namespace {

std::optional<int32_t> IntOf(const std::optional<ovs::PropertyValue>& value) {
  // A missing property and one of another type both read as nullopt, so a test cannot tell them
  // apart here.
  if (!value || !std::holds_alternative<int32_t>(*value)) return std::nullopt;
  return std::get<int32_t>(*value);
}

std::optional<tvk::WideString> TextOf(const std::optional<ovs::PropertyValue>& value) {
  if (!value || !std::holds_alternative<std::optional<ovs::Text>>(*value)) return std::nullopt;
  // Two optionals are nested: the outer one says whether the property exists, the inner one
  // whether its text is null. value_or turns a null text into an empty string.
  return std::get<std::optional<ovs::Text>>(*value).value_or(tvk::WideString());
}

}  // namespace

MemoryStore::MemoryStore() = default;

MemoryStore::MemoryStore(const std::string& name)
    : name_(name), registered_(true), store_(ovs::MemoryStoreNamed(name)) {}

MemoryStore::~MemoryStore() {
  // Runs while store_ is still alive, since members are destroyed after this body. A store made
  // without a name has no entry to remove.
  if (registered_) ovs::ForgetMemoryStore(name_);
}

GUID MemoryStore::AddItem(const GUID& itemClass) {
  // Identifiers that differ in every part, so that a mixed-up GUID shows.
  const uint32_t n = static_cast<uint32_t>(store_.ItemCount()) + 1;
  // The first item has n = 1 and gets 1D000001-2001-3001-4041-424344454601. The last byte wraps
  // after 255 items, but the first part goes on counting and keeps the identifiers apart.
  const GUID id = {0x1D000000u + n,
                   static_cast<uint16_t>(0x2000 + n),
                   static_cast<uint16_t>(0x3000 + n),
                   {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, static_cast<uint8_t>(n)}};
  store_.AddItem(id, itemClass, ovs::Apply::AtOnce);
  return id;
}

void MemoryStore::SetInt(const GUID& item, uint32_t property, int32_t value) {
  store_.SetInt(item, property, value, ovs::Apply::AtOnce);
}

void MemoryStore::SetText(const GUID& item, uint32_t property, const tvk::WideString& text) {
  store_.SetText(item, property, text, ovs::Apply::AtOnce);
}

void MemoryStore::SetNullText(const GUID& item, uint32_t property) {
  store_.SetNullText(item, property, ovs::Apply::AtOnce);
}

void MemoryStore::RemoveProperty(const GUID& item, uint32_t property) {
  store_.RemoveProperty(item, property, ovs::Apply::AtOnce);
}

std::optional<int32_t> MemoryStore::Int(const GUID& item, uint32_t property) const {
  return IntOf(store_.Value(item, property));
}

std::optional<tvk::WideString> MemoryStore::Text(const GUID& item, uint32_t property) const {
  return TextOf(store_.Value(item, property));
}

std::optional<int32_t> MemoryStore::CommittedInt(const GUID& item, uint32_t property) const {
  return IntOf(store_.CommittedValue(item, property));
}

std::optional<tvk::WideString> MemoryStore::CommittedText(const GUID& item,
                                                          uint32_t property) const {
  return TextOf(store_.CommittedValue(item, property));
}

bool MemoryStore::HasUncommittedChanges() const { return store_.HasUncommittedChanges(); }

InterfaceHolder<IOvsConfiguration> MemoryStore::Configuration() {
  // NewConfiguration hands over one reference, which the holder takes on and gives back at its
  // end.
  return InterfaceHolder<IOvsConfiguration>::Attach(store_.NewConfiguration());
}

InterfaceHolder<IOvsItem> MemoryStore::Item(const GUID& item) {
  return InterfaceHolder<IOvsItem>::Attach(store_.NewItem(item));
}

void MemoryStore::OfferItemListing(bool offer) { store_.OfferItemListing(offer); }

void MemoryStore::FailCall(StoreCall call, unsigned long occurrence, HRESULT status) {
  store_.FailCall(call, occurrence, status);
}

void MemoryStore::FailNthCall(unsigned long nth, bool persistent, HRESULT status) {
  store_.FailNthCall(nth, persistent, status);
}

void MemoryStore::ClearFailures() { store_.ClearFailures(); }

unsigned long MemoryStore::Calls(StoreCall call) const { return store_.Calls(call); }

unsigned long MemoryStore::TotalCalls() const { return store_.TotalCalls(); }

const std::vector<PropertyRequest>& MemoryStore::PropertyRequests() const {
  return store_.PropertyRequests();
}

const std::vector<QueryRecord>& MemoryStore::Queries() const { return store_.Queries(); }

void MemoryStore::ClearObservations() { store_.ClearObservations(); }

long MemoryStore::LiveObjects() const { return store_.LiveObjects(); }

tvk::WideString MemoryStore::ConfigurationText() const {
  // Without a registered name there is no text that could open this store.
  if (!registered_) return tvk::WideString();
  tvk::WideString text;
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9.
  for (const char c : std::string(ovs::kMemoryStorePrefix) + name_)
    text += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return text;
}

}  // namespace ks::testing
