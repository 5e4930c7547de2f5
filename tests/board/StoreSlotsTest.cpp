// The slot numbers of the host's store and stream interfaces, called
// through the raw tables as the host's own objects are laid out: every slot
// the module calls must be found at its number.
#include <gtest/gtest.h>

#include "MemoryStore.h"
#include "RawSlots.h"
#include "board/BoardProperties.h"
#include "host/StoreStreams.h"
#include "orvale/HostControls.h"
#include "orvale/StreamProvider.h"
#include "orvale/TargetDescription.h"
#include "support/WideText.h"

namespace {

namespace raw = ks::testing::raw;

using ks::testing::MemoryStore;
using ks::testing::StoreCall;

// In these signatures the first void* is the object itself, passed by hand where a C++ call would
// pass it implicitly. The calling convention and argument widths must match the real method, since
// nothing checks them once the slot is fetched as a raw pointer.
typedef HRESULT(STDMETHODCALLTYPE* CreateQueryFn)(void*, GUID, int32_t, int32_t, IOvsQuery**);
typedef HRESULT(STDMETHODCALLTYPE* OpenItemFn)(void*, GUID, IOvsItem**);
// The result is an untyped void** because the same signature serves two tables: slot 30 of the
// configuration yields an id enumerator, slot 3 of the listing an item enumerator.
typedef HRESULT(STDMETHODCALLTYPE* RunQueryFn)(void*, IOvsQuery*, void**);
typedef HRESULT(STDMETHODCALLTYPE* AddConditionFn)(void*, uint32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* NextIdFn)(void*, uint32_t, GUID*, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* NextItemFn)(void*, uint32_t, IOvsItem**, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* SetIntFn)(void*, uint32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* SetTextFn)(void*, uint32_t, const WCHAR*);
typedef HRESULT(STDMETHODCALLTYPE* GetIntFn)(void*, uint32_t, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* GetTextFn)(void*, uint32_t, WCHAR**);

// One board is followed through the whole chain: a query finds its id, the id opens the item, the
// item is written and read, then changes are committed and discarded. The listing interface then
// finds the same board by its own route.
TEST(StoreSlots, ConfigurationQueryEnumeratorsAndItemServeTheirNumberedSlots) {
  MemoryStore store;
  const GUID board = store.AddItem();
  store.SetInt(board, kPropertyBoardNumber, 4);
  {
    // The inner scope releases every holder before LiveObjects is read at the end; without it the
    // holders themselves would be counted as alive.
    InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
    void* c = configuration.get();

    InterfaceHolder<IOvsQuery> query;
    ASSERT_EQ(raw::Slot<CreateQueryFn>(c, 7)(c, kGpibInterfaceClassId, 1, 0, query.put()), S_OK);
    ASSERT_TRUE(query);
    // The condition asks for board number 4, the value stored above, so the query matches the
    // store's single item.
    EXPECT_EQ(raw::Slot<AddConditionFn>(query.get(), 4)(query.get(), kPropertyBoardNumber, 4),
              S_OK);
    InterfaceHolder<IOvsIdEnumerator> ids;
    ASSERT_EQ(raw::Slot<RunQueryFn>(c, 30)(c, query.get(), ids.put_void()), S_OK);
    GUID id{};
    uint32_t fetched = 0;
    EXPECT_EQ(raw::Slot<NextIdFn>(ids.get(), 3)(ids.get(), 1, &id, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(id, board);

    InterfaceHolder<IOvsItem> item;
    ASSERT_EQ(raw::Slot<OpenItemFn>(c, 22)(c, id, item.put()), S_OK);
    void* i = item.get();
    // Slots 11 and 14 write, slots 24 and 27 read. The reads come before any commit, so they also
    // show that an item returns its own pending values.
    EXPECT_EQ(raw::Slot<SetIntFn>(i, 11)(i, kPropertyProp49, 9), S_OK);
    EXPECT_EQ(raw::Slot<SetTextFn>(i, 14)(i, kPropertyNameText, WSTR("n")), S_OK);
    int32_t value = 0;
    EXPECT_EQ(raw::Slot<GetIntFn>(i, 24)(i, kPropertyProp49, &value), S_OK);
    EXPECT_EQ(value, 9);
    WCHAR* text = nullptr;
    EXPECT_EQ(raw::Slot<GetTextFn>(i, 27)(i, kPropertyNameText, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ks::tvk::WideString(text), ks::tvk::WideString(WSTR("n")));
    // The text comes back in memory the caller owns and has to free with the task allocator.
    CoTaskMemFree(text);

    // Slot 12 commits and slot 13 discards. The 9 reaches the committed state first; the later 10
    // is dropped by the discard, so the store reads 9 again. Swapped slots would lose the 9 at the
    // first check.
    EXPECT_EQ(raw::Slot<raw::TwoInts>(c, 12)(c, 0, 0), S_OK);
    EXPECT_EQ(store.CommittedInt(board, kPropertyProp49), 9);
    EXPECT_EQ(raw::Slot<SetIntFn>(i, 11)(i, kPropertyProp49, 10), S_OK);
    EXPECT_EQ(raw::Slot<raw::NoArgs>(c, 13)(c), S_OK);
    EXPECT_EQ(store.Int(board, kPropertyProp49), 9) << "discarded";

    // The listing is a second interface of the configuration object with its own numbering:
    // creating a query is slot 7 in both, but running one is slot 3 here and 30 there.
    InterfaceHolder<IOvsItemListing> listing;
    listing.QueryFrom(IID_IOvsItemListing, configuration.get());
    ASSERT_TRUE(listing);
    void* l = listing.get();
    InterfaceHolder<IOvsQuery> listed;
    ASSERT_EQ(raw::Slot<CreateQueryFn>(l, 7)(l, kGpibInterfaceClassId, 1, 0, listed.put()), S_OK);
    InterfaceHolder<IOvsItemEnumerator> items;
    ASSERT_EQ(raw::Slot<RunQueryFn>(l, 3)(l, listed.get(), items.put_void()), S_OK);
    void* e = items.get();
    EXPECT_EQ(raw::Slot<raw::NoArgs>(e, 5)(e), S_OK);
    IOvsItem* next = nullptr;
    // The refused call must not use up the item: the next call, with a count, still has to deliver
    // it.
    EXPECT_EQ(raw::Slot<NextItemFn>(e, 3)(e, 1, &next, nullptr), E_POINTER)
        << "the count is required";
    EXPECT_EQ(raw::Slot<NextItemFn>(e, 3)(e, 1, &next, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    ASSERT_NE(next, nullptr);
    // The enumerator hands over a reference in a plain pointer, so it is released by hand;
    // otherwise the live object count would not return to zero.
    next->Release();
    // The single item has been delivered, so asking again gives S_FALSE with a count of 0, not an
    // error.
    EXPECT_EQ(raw::Slot<NextItemFn>(e, 3)(e, 1, &next, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // Both tables create queries at slot 7 and would return alike, so separate counters prove that
    // each call reached its own interface's method.
    EXPECT_EQ(store.Calls(StoreCall::CreateQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ListingCreateQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ListingRunQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ResetItems), 1u);
  }
  EXPECT_EQ(store.LiveObjects(), 0);
}

// The numbers tried here lie around the slots called in the previous test, such as 8 after 7 and
// 29 before 30. If a placeholder were dropped from a table, every slot behind it would move down
// by one.
TEST(StoreSlots, PlaceholderSlotsAnswerNotImplemented) {
  MemoryStore store;
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  void* c = configuration.get();
  for (int slot : {3, 8, 14, 29}) EXPECT_EQ(raw::Slot<raw::NoArgs>(c, slot)(c), E_NOTIMPL) << slot;
  InterfaceHolder<IOvsItem> item = store.Item(store.AddItem());
  for (int slot : {3, 12, 23, 26})
    EXPECT_EQ(raw::Slot<raw::NoArgs>(item.get(), slot)(item.get()), E_NOTIMPL) << slot;
}

typedef HRESULT(STDMETHODCALLTYPE* OutIntFn)(void*, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* OutTextFn)(void*, BSTR*);
// Reading at slot 3 and writing at slot 4 share this signature, so swapping them would still
// compile and run; only the results tell them apart.
typedef HRESULT(STDMETHODCALLTYPE* BufferFn)(void*, void*, uint32_t, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* SeekFn)(void*, int64_t, uint32_t, uint64_t*);
typedef HRESULT(STDMETHODCALLTYPE* StreamForFn)(void*, GUID, IOvsStream**);

// The host's own description, provider and stream, each slot made to answer
// a distinct status, so that a slot found at the wrong number shows.
TEST(StoreSlots, TargetDescriptionAndStreamsServeTheirNumberedSlots) {
  using orvale::HostCall;
  // Armed failures outlive a single object, so they are cleared before the test and again after
  // it, to keep them from reaching other tests.
  orvale::ClearFailures();
  {
    InterfaceHolder<IOvsTargetDescription> description =
        InterfaceHolder<IOvsTargetDescription>::Attach(
            orvale::TargetDescription::ForFile("boards.tpl"));
    void* d = description.get();
    int32_t kind = 0;
    EXPECT_EQ(raw::Slot<OutIntFn>(d, 3)(d, &kind), S_OK);
    EXPECT_EQ(kind, kDescribedFile);
    BSTR text = nullptr;
    EXPECT_EQ(raw::Slot<OutTextFn>(d, 5)(d, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ks::tvk::WideString(text), ks::tvk::WideString(WSTR("boards.tpl")));
    SysFreeString(text);
    // Each status equals the slot number it is expected from, so slot 8 must answer 8. Slot 5 is
    // called for its real text before this arming, as afterwards it would answer 5.
    orvale::FailCall(HostCall::GetSystemName, 1, 4);
    orvale::FailCall(HostCall::GetFilePath, 1, 5);
    orvale::FailCall(HostCall::GetConfigurationText, 1, 8);
    EXPECT_EQ(raw::Slot<OutTextFn>(d, 4)(d, &text), 4);
    EXPECT_EQ(raw::Slot<OutTextFn>(d, 5)(d, &text), 5);
    EXPECT_EQ(raw::Slot<OutTextFn>(d, 8)(d, &text), 8);

    InterfaceHolder<orvale::StreamProvider> provider =
        InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
    provider->Store(kProviderDataId, {1, 2, 3, 4});
    // The cast to the interface comes before the one to void*, because the table is read from the
    // address given and a class pointer need not equal its interface pointer.
    void* p = static_cast<IOvsStreamProvider*>(provider.get());
    InterfaceHolder<IOvsStream> stream;
    ASSERT_EQ(raw::Slot<StreamForFn>(p, 4)(p, kProviderDataId, stream.put()), S_OK);
    void* s = stream.get();
    char buffer[4];
    uint32_t count = 0;
    EXPECT_EQ(raw::Slot<BufferFn>(s, 3)(s, buffer, 4, &count), S_OK);
    EXPECT_EQ(count, 4u);
    // The 64-bit offset takes 8 bytes of the arguments.
    uint64_t position = 0;
    // Seeking from the end of 4 stored bytes by 0x100000000 gives 0x100000004. An offset cut to 32
    // bits would give 4, and one of the wrong width would also displace the arguments after it.
    EXPECT_EQ(raw::Slot<SeekFn>(s, 5)(s, int64_t{0x100000000}, kStreamSeekEnd, &position), S_OK);
    EXPECT_EQ(position, 0x100000004u);
    orvale::FailCall(HostCall::Write, 1, 4);
    orvale::FailCall(HostCall::Commit, 1, 7);
    orvale::FailCall(HostCall::CreateStream, 1, 3);
    // The read at slot 3 has already succeeded, so a status of 4 here can only come from the armed
    // write.
    EXPECT_EQ(raw::Slot<BufferFn>(s, 4)(s, buffer, 4, &count), 4);
    EXPECT_EQ(raw::Slot<raw::NoArgs>(s, 7)(s), 7);
    InterfaceHolder<IOvsStream> created;
    EXPECT_EQ(raw::Slot<StreamForFn>(p, 3)(p, kProviderDataId, created.put()), 3);
  }
  orvale::ClearFailures();
  EXPECT_EQ(orvale::LiveObjects(), 0);
}

}  // namespace
