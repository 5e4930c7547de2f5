// An in-memory host configuration store for tests: items of a class with
// int and text properties, queries by class and int-property condition, the
// identifier enumerator, opening by identifier, the item listing with its
// item enumerator, commit and discard. Its objects are the host's
// interfaces of host/StoreInterfaces.h.
//
// Property changes made through items go to a working state that Commit
// makes permanent and Discard drops; what a test sets up directly is
// committed at once. Any call into the store's objects can be made to fail:
// a chosen call at its nth occurrence, or the nth call of all (once or from
// then on), with a chosen status.
//
//   MemoryStore store;
//   GUID board = store.AddItem();
//   store.SetInt(board, kPropertyBoardNumber, 3);
//   InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
//   store.FailCall(StoreCall::GetText, 2);   // the second GetText fails
//   ... EXPECT_EQ(store.LiveObjects(), 0);
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/InterfaceHolder.h"
#include "host/Identifiers.h"
#include "host/StoreInterfaces.h"
#include "support/WideText.h"

namespace ks::testing {

// Every call the store's objects serve (AddRef, Release and QueryInterface
// are not counted).
enum class StoreCall {
  CreateQuery,         // configuration 7
  Commit,              // configuration 12
  Discard,             // configuration 13
  OpenItem,            // configuration 22
  RunQuery,            // configuration 30
  ListingRunQuery,     // item listing 3
  ListingCreateQuery,  // item listing 7
  AddCondition,        // query 4
  NextId,              // identifier enumerator 3
  NextItem,            // item enumerator 3
  ResetItems,          // item enumerator 5
  SetInt,              // item 11
  SetText,             // item 14
  GetInt,              // item 24
  GetText,             // item 27
};

// A property request made through an item, in the order it was made.
struct PropertyRequest {
  StoreCall call;
  uint32_t property;
};

// A query as it was run.
struct QueryRecord {
  GUID itemClass;
  int32_t first;
  int32_t second;
  std::vector<std::pair<uint32_t, int32_t>> conditions;
};

// What an item's GetInt or GetText answers for a property it lacks.
inline constexpr HRESULT kMissingProperty = E_INVALIDARG;
// What OpenItem answers for an identifier the store does not hold.
inline constexpr HRESULT kNoSuchItem = E_INVALIDARG;

struct StoreState;

class MemoryStore {
 public:
  MemoryStore();
  ~MemoryStore();
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  // Contents (committed at once).
  GUID AddItem(const GUID& itemClass = kGpibInterfaceClassId);
  void SetInt(const GUID& item, uint32_t property, int32_t value);
  void SetText(const GUID& item, uint32_t property, const tvk::WideString& text);
  // A text property whose value is null.
  void SetNullText(const GUID& item, uint32_t property);
  void RemoveProperty(const GUID& item, uint32_t property);

  // The working state, as the store's objects see it.
  std::optional<int32_t> Int(const GUID& item, uint32_t property) const;
  // nullopt when missing or not a text; a null text reads as an empty one.
  std::optional<tvk::WideString> Text(const GUID& item, uint32_t property) const;
  // The state of the last commit.
  std::optional<int32_t> CommittedInt(const GUID& item, uint32_t property) const;
  std::optional<tvk::WideString> CommittedText(const GUID& item, uint32_t property) const;
  // Whether the working state differs from the last commit.
  bool HasUncommittedChanges() const;

  // The configuration object, with a reference for the holder.
  InterfaceHolder<IOvsConfiguration> Configuration();
  // An item object, with a reference for the holder; null for an unknown id.
  InterfaceHolder<IOvsItem> Item(const GUID& item);
  // Whether the configuration answers the item-listing interface (it does
  // unless told otherwise).
  void OfferItemListing(bool offer);

  // Failures. A failed call answers `status` without doing its work (its
  // out pointers are cleared), so a success status can be injected too.
  void FailCall(StoreCall call, unsigned long occurrence = 1, HRESULT status = E_FAIL);
  void FailNthCall(unsigned long nth, bool persistent = false, HRESULT status = E_FAIL);
  void ClearFailures();

  // Observations.
  unsigned long Calls(StoreCall call) const;
  unsigned long TotalCalls() const;
  const std::vector<PropertyRequest>& PropertyRequests() const;
  const std::vector<QueryRecord>& Queries() const;
  void ClearObservations();
  // Store objects not yet released.
  long LiveObjects() const;

 private:
  std::shared_ptr<StoreState> state_;
};

}  // namespace ks::testing
