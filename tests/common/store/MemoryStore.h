// An in-memory host configuration store for tests: items of a class with
// int and text properties, queries by class and int-property condition, the
// identifier enumerator, opening by identifier, the item listing with its
// item enumerator, commit and discard. Its objects are the host's
// interfaces of host/StoreInterfaces.h. It is a façade over an in-memory
// store of the store library (ovs::Store), the one the configuration
// services serve to the module, in the module's own types.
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
#include <optional>
#include <string>
#include <vector>

#include "core/InterfaceHolder.h"
#include "host/Identifiers.h"
#include "host/StoreInterfaces.h"
#include "ovs/Store.h"
#include "support/WideText.h"

namespace ks::testing {

// The store's calls, requests, queries and answers (ovs/StoreTypes.h).
using ovs::kMissingProperty;
using ovs::kNoSuchItem;
using ovs::PropertyRequest;
using ovs::QueryRecord;
using ovs::StoreCall;

class MemoryStore {
 public:
  MemoryStore();
  // The in-memory store registered under `name` for as long as the façade
  // lives, which the configuration text "memory:NAME" opens through the
  // configuration services (ovs.dll).
  explicit MemoryStore(const std::string& name);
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

  // The configuration text of a registered store ("memory:NAME", for an
  // ASCII name); empty
  // for one that is not registered.
  tvk::WideString ConfigurationText() const;

  // The store behind the façade: its files, locks and commit steps, or
  // registering it under a name (ovs/NamedStores.h).
  ovs::Store& Model() { return store_; }

 private:
  std::string name_;
  bool registered_ = false;
  ovs::Store store_;
};

}  // namespace ks::testing
