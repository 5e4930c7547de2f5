// The slot numbers of the host's store and stream interfaces, called
// through the raw tables as the host's own objects are laid out: every slot
// the module calls must be found at its number.
#include <gtest/gtest.h>

#include "MemoryStore.h"
#include "board/BoardProperties.h"
#include "host/StoreStreams.h"
#include "support/WideText.h"

namespace {

using ks::testing::MemoryStore;
using ks::testing::StoreCall;

template <typename Fn>
Fn Slot(void* object, int slot) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(table[slot]);
}

typedef HRESULT(STDMETHODCALLTYPE* CreateQueryFn)(void*, GUID, int32_t, int32_t, IOvsQuery**);
typedef HRESULT(STDMETHODCALLTYPE* TwoIntsFn)(void*, int32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* NoArgsFn)(void*);
typedef HRESULT(STDMETHODCALLTYPE* OpenItemFn)(void*, GUID, IOvsItem**);
typedef HRESULT(STDMETHODCALLTYPE* RunQueryFn)(void*, IOvsQuery*, void**);
typedef HRESULT(STDMETHODCALLTYPE* AddConditionFn)(void*, uint32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* NextIdFn)(void*, uint32_t, GUID*, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* NextItemFn)(void*, uint32_t, IOvsItem**, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* SetIntFn)(void*, uint32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* SetTextFn)(void*, uint32_t, const WCHAR*);
typedef HRESULT(STDMETHODCALLTYPE* GetIntFn)(void*, uint32_t, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* GetTextFn)(void*, uint32_t, WCHAR**);

TEST(StoreSlots, ConfigurationQueryEnumeratorsAndItemServeTheirNumberedSlots) {
  MemoryStore store;
  const GUID board = store.AddItem();
  store.SetInt(board, kPropertyBoardNumber, 4);
  {
    InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
    void* c = configuration.get();

    InterfaceHolder<IOvsQuery> query;
    ASSERT_EQ(Slot<CreateQueryFn>(c, 7)(c, kGpibInterfaceClassId, 1, 0, query.put()), S_OK);
    ASSERT_TRUE(query);
    EXPECT_EQ(Slot<AddConditionFn>(query.get(), 4)(query.get(), kPropertyBoardNumber, 4), S_OK);
    InterfaceHolder<IOvsIdEnumerator> ids;
    ASSERT_EQ(Slot<RunQueryFn>(c, 30)(c, query.get(), ids.put_void()), S_OK);
    GUID id{};
    uint32_t fetched = 0;
    EXPECT_EQ(Slot<NextIdFn>(ids.get(), 3)(ids.get(), 1, &id, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(id, board);

    InterfaceHolder<IOvsItem> item;
    ASSERT_EQ(Slot<OpenItemFn>(c, 22)(c, id, item.put()), S_OK);
    void* i = item.get();
    EXPECT_EQ(Slot<SetIntFn>(i, 11)(i, kPropertyProp49, 9), S_OK);
    EXPECT_EQ(Slot<SetTextFn>(i, 14)(i, kPropertyNameText, WSTR("n")), S_OK);
    int32_t value = 0;
    EXPECT_EQ(Slot<GetIntFn>(i, 24)(i, kPropertyProp49, &value), S_OK);
    EXPECT_EQ(value, 9);
    WCHAR* text = nullptr;
    EXPECT_EQ(Slot<GetTextFn>(i, 27)(i, kPropertyNameText, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ks::tvk::WideString(text), ks::tvk::WideString(WSTR("n")));
    CoTaskMemFree(text);

    EXPECT_EQ(Slot<TwoIntsFn>(c, 12)(c, 0, 0), S_OK);
    EXPECT_EQ(store.CommittedInt(board, kPropertyProp49), 9);
    EXPECT_EQ(Slot<SetIntFn>(i, 11)(i, kPropertyProp49, 10), S_OK);
    EXPECT_EQ(Slot<NoArgsFn>(c, 13)(c), S_OK);
    EXPECT_EQ(store.Int(board, kPropertyProp49), 9) << "discarded";

    InterfaceHolder<IOvsItemListing> listing;
    listing.QueryFrom(IID_IOvsItemListing, configuration.get());
    ASSERT_TRUE(listing);
    void* l = listing.get();
    InterfaceHolder<IOvsQuery> listed;
    ASSERT_EQ(Slot<CreateQueryFn>(l, 7)(l, kGpibInterfaceClassId, 1, 0, listed.put()), S_OK);
    InterfaceHolder<IOvsItemEnumerator> items;
    ASSERT_EQ(Slot<RunQueryFn>(l, 3)(l, listed.get(), items.put_void()), S_OK);
    void* e = items.get();
    EXPECT_EQ(Slot<NoArgsFn>(e, 5)(e), S_OK);
    IOvsItem* next = nullptr;
    EXPECT_EQ(Slot<NextItemFn>(e, 3)(e, 1, &next, nullptr), E_POINTER) << "the count is required";
    EXPECT_EQ(Slot<NextItemFn>(e, 3)(e, 1, &next, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    ASSERT_NE(next, nullptr);
    next->Release();
    EXPECT_EQ(Slot<NextItemFn>(e, 3)(e, 1, &next, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(store.Calls(StoreCall::CreateQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ListingCreateQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ListingRunQuery), 1u);
    EXPECT_EQ(store.Calls(StoreCall::ResetItems), 1u);
  }
  EXPECT_EQ(store.LiveObjects(), 0);
}

TEST(StoreSlots, PlaceholderSlotsAnswerNotImplemented) {
  MemoryStore store;
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  void* c = configuration.get();
  for (int slot : {3, 8, 14, 29}) EXPECT_EQ(Slot<NoArgsFn>(c, slot)(c), E_NOTIMPL) << slot;
  InterfaceHolder<IOvsItem> item = store.Item(store.AddItem());
  for (int slot : {3, 12, 23, 26}) EXPECT_EQ(Slot<NoArgsFn>(item.get(), slot)(item.get()), E_NOTIMPL) << slot;
}

// Stream-side objects answering a distinct status from each slot.
struct CodedDescription : IOvsTargetDescription {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) override {
    *kind = kDescribedFile;
    return 3;
  }
  HRESULT STDMETHODCALLTYPE GetSystemName(BSTR*) override { return 4; }
  HRESULT STDMETHODCALLTYPE GetFilePath(BSTR*) override { return 5; }
  HRESULT STDMETHODCALLTYPE GetConfigurationText(BSTR*) override { return 8; }
};

struct CodedStream : IOvsStream {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void*, uint32_t, uint32_t*) override { return 3; }
  HRESULT STDMETHODCALLTYPE Write(const void*, uint32_t, uint32_t*) override { return 4; }
  HRESULT STDMETHODCALLTYPE Seek(int64_t offset, uint32_t origin, uint64_t* position) override {
    *position = static_cast<uint64_t>(offset) + origin;
    return 5;
  }
  HRESULT STDMETHODCALLTYPE Commit() override { return 7; }
};

struct CodedProvider : IOvsStreamProvider {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Create(GUID dataId, IOvsStream**) override {
    return dataId == kProviderDataId ? 3 : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Open(GUID dataId, IOvsStream**) override {
    return dataId == kProviderDataId ? 4 : E_FAIL;
  }
};

typedef HRESULT(STDMETHODCALLTYPE* OutIntFn)(void*, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* OutTextFn)(void*, BSTR*);
typedef HRESULT(STDMETHODCALLTYPE* BufferFn)(void*, void*, uint32_t, uint32_t*);
typedef HRESULT(STDMETHODCALLTYPE* SeekFn)(void*, int64_t, uint32_t, uint64_t*);
typedef HRESULT(STDMETHODCALLTYPE* StreamForFn)(void*, GUID, IOvsStream**);

TEST(StoreSlots, TargetDescriptionAndStreamsServeTheirNumberedSlots) {
  CodedDescription description;
  void* d = static_cast<IOvsTargetDescription*>(&description);
  int32_t kind = 0;
  BSTR text = nullptr;
  EXPECT_EQ(Slot<OutIntFn>(d, 3)(d, &kind), 3);
  EXPECT_EQ(kind, kDescribedFile);
  EXPECT_EQ(Slot<OutTextFn>(d, 4)(d, &text), 4);
  EXPECT_EQ(Slot<OutTextFn>(d, 5)(d, &text), 5);
  EXPECT_EQ(Slot<OutTextFn>(d, 8)(d, &text), 8);

  CodedStream stream;
  void* s = static_cast<IOvsStream*>(&stream);
  char buffer[4];
  uint32_t count = 0;
  uint64_t position = 0;
  EXPECT_EQ(Slot<BufferFn>(s, 3)(s, buffer, 4, &count), 3);
  EXPECT_EQ(Slot<BufferFn>(s, 4)(s, buffer, 4, &count), 4);
  // The 64-bit offset takes 8 bytes of the arguments.
  EXPECT_EQ(Slot<SeekFn>(s, 5)(s, int64_t{0x100000000}, kStreamSeekEnd, &position), 5);
  EXPECT_EQ(position, 0x100000002u);
  EXPECT_EQ(Slot<NoArgsFn>(s, 7)(s), 7);

  CodedProvider provider;
  void* p = static_cast<IOvsStreamProvider*>(&provider);
  IOvsStream* out = nullptr;
  EXPECT_EQ(Slot<StreamForFn>(p, 3)(p, kProviderDataId, &out), 3);
  EXPECT_EQ(Slot<StreamForFn>(p, 4)(p, kProviderDataId, &out), 4);
}

}  // namespace
