// The store model beyond what the board tests use through MemoryStore:
// stores registered under a name, pending additions and removals of items,
// and texts that cannot be handed out.
#include <gtest/gtest.h>
#include <windows.h>

#include "AllocationFaults.h"
#include "host/Identifiers.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"
#include "support/WideText.h"

namespace {

using ks::testing::Allocator;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;
using ovs::Apply;
using ovs::PropertyValue;
using ovs::Store;
using ovs::Text;

constexpr uint32_t kNumber = 0x58C00013;
constexpr uint32_t kName = 0xB8C00048;

// A second ask for a name answers the store already registered, and asking for an unknown name
// makes one. The "memory:" text given to OpenStore reaches the same register.
TEST(StoreModel, ANameAnswersOneStoreUntilItIsForgotten) {
  Store first = ovs::MemoryStoreNamed("model");
  EXPECT_TRUE(ovs::MemoryStoreNamed("model").SameStore(first));
  EXPECT_FALSE(ovs::MemoryStoreNamed("other").SameStore(first));
  Store opened;
  ASSERT_EQ(ovs::OpenStore(WSTR("memory:model"), &opened), S_OK);
  EXPECT_TRUE(opened.SameStore(first));

  ovs::ForgetMemoryStore("model");
  // The comparison with "other" above registered that store, so it is forgotten too and nothing
  // stays behind for later tests.
  ovs::ForgetMemoryStore("other");
  // A second handle on the same store, held to show that the failed open below leaves its out
  // parameter alone.
  Store kept = opened;
  EXPECT_EQ(ovs::OpenStore(WSTR("memory:model"), &opened), ovs::kStoreNotFound);
  EXPECT_TRUE(opened.SameStore(kept)) << "left as it was";
  EXPECT_FALSE(ovs::MemoryStoreNamed("model").SameStore(first)) << "a new one";
  // Asking for "model" on the line above registered a new store, which has to go again.
  ovs::ForgetMemoryStore("model");
}

TEST(StoreModel, ItemsAddedOrRemovedWaitForTheCommitAndGoWithADiscard) {
  Store store;
  const GUID kept = Store::NewItemId();
  const GUID added = Store::NewItemId();
  ASSERT_NE(kept, added);
  ASSERT_EQ(store.AddItem(kept, kGpibInterfaceClassId, Apply::AtOnce), S_OK);
  ASSERT_EQ(store.SetInt(kept, kNumber, 0, Apply::AtOnce), S_OK);

  // Without Apply::AtOnce a change goes to the working state alone until Commit.
  ASSERT_EQ(store.AddItem(added, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.SetInt(added, kNumber, 1), S_OK);
  ASSERT_EQ(store.RemoveItem(kept), S_OK);
  // One item added and one removed leave 1 + 1 - 1 = 1, the committed count as well, so the id
  // below is what tells the two states apart.
  EXPECT_EQ(store.Items().size(), 1u);
  EXPECT_EQ(store.CommittedItems().size(), 1u);
  EXPECT_EQ(store.CommittedItems()[0].id, kept);
  EXPECT_EQ(store.NewItem(kept), nullptr) << "removed from the working state";
  ASSERT_EQ(store.Discard(), S_OK);
  ASSERT_EQ(store.Items().size(), 1u);
  EXPECT_EQ(store.Items()[0].id, kept);
  EXPECT_EQ(store.ItemCount(), 1u);

  // The same id can be added again because the discard dropped the pending item.
  ASSERT_EQ(store.AddItem(added, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.RemoveItem(kept), S_OK);
  // Removing and adding one id before a commit must not bring back its old class or the number set
  // at the start, hence the different class here.
  ASSERT_EQ(store.AddItem(kept, kProviderDataId), S_OK) << "back, without its properties";
  ASSERT_EQ(store.Commit(), S_OK);
  const auto items = store.CommittedItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, kept);
  EXPECT_EQ(items[0].itemClass, kProviderDataId);
  EXPECT_TRUE(items[0].properties.empty());
  EXPECT_EQ(items[1].id, added);
}

TEST(StoreModel, ATextThatCannotBeCopiedOutIsNotHandedOut) {
  Store store;
  const GUID board = Store::NewItemId();
  ASSERT_EQ(store.AddItem(board, kGpibInterfaceClassId, Apply::AtOnce), S_OK);
  ASSERT_EQ(store.SetText(board, kName, WSTR("Bench 4"), Apply::AtOnce), S_OK);
  // Taken before the faults begin, so that GetText is the only store call made under them.
  IOvsItem* item = store.NewItem(board);
  ASSERT_NE(item, nullptr);
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    // A non-null start value, not dereferenced, so that null afterwards proves GetText cleared it
    // on failure.
    WCHAR* text = reinterpret_cast<WCHAR*>(&store);
    const HRESULT status = item->GetText(kName, &text);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_EQ(text, nullptr) << run;
    } else {
      ASSERT_EQ(status, S_OK) << run;
      EXPECT_EQ(Text(text), Text(WSTR("Bench 4")));
      // The caller owns the text and frees it with the task allocator.
      CoTaskMemFree(text);
    }
  });
  // The item must be given back first, or the count of live objects would not be 0.
  item->Release();
  EXPECT_EQ(store.LiveObjects(), 0);
}

}  // namespace
