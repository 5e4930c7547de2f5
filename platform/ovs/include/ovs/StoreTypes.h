// The values the store keeps and the names of its calls, statuses and
// commit steps, shared by the store library, the services libraries, the
// host program and the tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ovs/PropertyMap.h"

namespace ovs {

// Wide text as the store's objects exchange it.
using Text = std::basic_string<WCHAR>;

// A property value: a 32-bit int, or a text that may be null.
using PropertyValue = std::variant<int32_t, std::optional<Text>>;
// The properties of one item by identifier, in identifier order.
using Properties = PropertyMap<PropertyValue>;

// One item as the store holds it.
struct ItemView {
  GUID id;
  GUID itemClass;
  Properties properties;

  bool operator==(const ItemView& other) const {
    return id == other.id && itemClass == other.itemClass && properties == other.properties;
  }
  bool operator!=(const ItemView& other) const { return !(*this == other); }
};

// One item with its properties as the store shares them among its states,
// its opens and the documents it read or wrote: never changed once made
// (a change goes into a copy).
struct SharedItem {
  GUID id;
  GUID itemClass;
  std::shared_ptr<const Properties> properties;
};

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
inline constexpr int kStoreCallCount = 15;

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

// The steps of committing a store file, each of which a test can fail.
enum class CommitStep {
  CreateTemporary,  // the temporary file beside the store
  Write,            // the whole document into it (a failure leaves half written)
  Flush,            // to the disk
  Close,
  Rename,  // over the store
};

// Whether a change made through the store's own interface waits for the
// next commit (as changes through its items do) or counts as committed at
// once (for setting up an in-memory store; a file store writes it only
// with the next commit that writes).
enum class Apply { Pending, AtOnce };

// What an item's GetInt or GetText answers for a property it lacks.
inline constexpr HRESULT kMissingProperty = E_INVALIDARG;
// What OpenItem answers for an identifier the store does not hold.
inline constexpr HRESULT kNoSuchItem = E_INVALIDARG;
// A store file that is not valid JSON or not a store document
// (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)).
inline constexpr HRESULT kStoreCorrupt = static_cast<HRESULT>(0x8007000Du);
// Another open of the same store kept it locked for longer than the wait
// allowed (HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)).
inline constexpr HRESULT kStoreLocked = static_cast<HRESULT>(0x80070021u);
// A configuration text that names no store: an in-memory store that was
// never registered (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)).
inline constexpr HRESULT kStoreNotFound = static_cast<HRESULT>(0x80070002u);
// A store file larger than kMaxStoreFileBytes
// (HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)).
inline constexpr HRESULT kStoreTooLarge = static_cast<HRESULT>(0x800700DFu);

// The most a store file may hold. A station's store takes kilobytes; a file
// near this size is no store, and it is refused before it is read into
// memory.
inline constexpr uint64_t kMaxStoreFileBytes = uint64_t{64} << 20;

}  // namespace ovs
