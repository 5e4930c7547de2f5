// Loading boards: from template files through the reader and the driver
// stand-in, from host streams through a temporary file, and from the items
// of the live system's store.
#include <gtest/gtest.h>
#include <windows.h>

#include <kspalu.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "MemoryStore.h"
#include "TargetFixtures.h"
#include "board/BoardProperties.h"
#include "board/cGpibTarget.h"
#include "host/Identifiers.h"
#include "orvale/HostControls.h"
#include "orvale/StreamProvider.h"
#include "support/StatusCodes.h"
#include "templatefile/TemplateDocument.h"
#include "templatefile/TemplateHeapControls.h"

namespace {

using ks::testing::Allocator;
using ks::testing::BoardNumbers;
using ks::testing::ExpectConsistentTable;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;
using ks::testing::Hold;
using ks::testing::MemoryStore;
using ks::testing::PatternedBoard;
using ks::testing::SameBytes;
using ks::testing::SimpleBoard;
using ks::testing::StoreCall;
using orvale::HostCall;

class TargetLoad : public ks::testing::TargetTest {
 protected:
  // A file target on `path`, as opening leaves it.
  static void MakeFileTarget(cGpibTarget& target, const std::string& path) {
    target.kind = kTargetFile;
    target.path = path.c_str();
  }
  // A stream target on `provider`, as opening leaves it.
  static void MakeStreamTarget(cGpibTarget& target, IOvsStreamProvider* provider) {
    target.kind = kTargetStream;
    target.streamProvider.Set(provider);
  }
  // A system target on `store`'s configuration (the opening itself is
  // shown with the services; here the store stands in for them).
  static void MakeSystemTarget(cGpibTarget& target, MemoryStore& store) {
    target.kind = kTargetSystem;
    target.configuration = store.Configuration();
  }

  // The bytes of a template file of `sections` written by the driver
  // stand-in.
  std::string TemplateBytes(const std::vector<std::pair<std::string, BoardTemplate>>& sections) {
    const std::string path = FilePath("source.tpl");
    ks::testing::WriteSections(path, sections);
    std::string bytes = ks::testing::ReadFileBytes(path);
    DeleteFileA(path.c_str());
    return bytes;
  }

  static orvale::Bytes AsBytes(const std::string& text) {
    return orvale::Bytes(text.begin(), text.end());
  }
};

// GPIB1 and gpib0 are boards, numbered as their records say and put in
// order; Settings is no board section; a record that keeps prop14 0xFF,
// and a board section without entries, hold no board.
TEST_F(TargetLoad, ATemplateFileGivesItsBoardSectionsInOrder) {
  const std::string path = FilePath("boards.tpl");
  const BoardTemplate one = PatternedBoard(1, 11);
  const BoardTemplate zero = PatternedBoard(0, 10);
  BoardTemplate absent = PatternedBoard(7, 17);
  absent.prop14 = kNoBoard;
  ks::testing::WriteSections(path, {{"GPIB1", one},
                                    {"Settings", PatternedBoard(3, 13)},
                                    {"gpib0", zero},
                                    {"GPIB7", absent},
                                    {"gPiB2", PatternedBoard(2, 12)}});
  ks::testing::WriteFileBytes(path, ks::testing::ReadFileBytes(path) + "[gpib9]\r\n[gpi]\r\n");
  cGpibTarget target;
  MakeFileTarget(target, path);
  ASSERT_EQ(target.LoadBoards(), S_OK);
  EXPECT_EQ(BoardNumbers(target), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(target.count, 3);
  EXPECT_TRUE(SameBytes(*target.entries[0].board, zero))
      << ks::testing::DescribeDifference(*target.entries[0].board, zero);
  EXPECT_TRUE(SameBytes(*target.entries[1].board, one));
  ExpectConsistentTable(target);
}

// Reloading gives the same boards in the same order, in the same entries;
// a load never writes the partners, and the sort moves them with their
// entries.
TEST_F(TargetLoad, ReloadingGivesTheSameBoardsAndLeavesThePartners) {
  const std::string path = FilePath("boards.tpl");
  ks::testing::WriteSections(path, {{"gpib5", PatternedBoard(5, 5)},
                                    {"gpib2", PatternedBoard(2, 2)},
                                    {"gpib8", PatternedBoard(8, 8)}});
  cGpibTarget target;
  MakeFileTarget(target, path);
  ASSERT_EQ(target.LoadBoards(), S_OK);
  std::vector<std::tuple<CKSIM*, BoardTemplate*, BoardTemplate>> first;
  for (int32_t i = 0; i < target.count; ++i) {
    target.entries[i].partner = 70 + i;
    first.emplace_back(target.entries[i].item, target.entries[i].board, *target.entries[i].board);
  }
  ASSERT_EQ(target.LoadBoards(), S_OK);
  ASSERT_EQ(target.count, 3);
  EXPECT_EQ(BoardNumbers(target), (std::vector<int>{2, 5, 8}));
  // The file order (5, 2, 8) fills entries 0, 1, 2 before the sort: the
  // records that arrive in entry 0 move to position 1 with its partner.
  const int fromEntry[] = {1, 0, 2};
  for (int32_t i = 0; i < 3; ++i) {
    const auto& [item, record, bytes] = first[fromEntry[i]];
    EXPECT_EQ(target.entries[i].item, item) << i;
    EXPECT_EQ(target.entries[i].board, record) << i;
    EXPECT_EQ(target.entries[i].partner, 70 + fromEntry[i]) << i;
    EXPECT_TRUE(SameBytes(*target.entries[i].board, std::get<2>(first[i]))) << i;
  }
  ExpectConsistentTable(target);
}

// The reader's codes: a file that cannot be opened or read is PC_E_ACCESS,
// one the reader rejects E_FAIL.
TEST_F(TargetLoad, ReaderFailuresAreMapped) {
  ks::testing::WriteFileBytes(FilePath("utf16.tpl"), std::string("\xFF\xFE[\0g\0", 6));
  std::string folder = Files();
  folder.pop_back();
  struct Case {
    const char* what;
    std::string path;
    HRESULT status;
  };
  const Case cases[] = {
      {"missing file", FilePath("missing.tpl"), PC_E_ACCESS},
      {"a folder", folder, PC_E_ACCESS},
      {"UTF-16 file", FilePath("utf16.tpl"), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cGpibTarget target;
    MakeFileTarget(target, c.path);
    EXPECT_EQ(target.LoadBoards(), c.status);
    EXPECT_EQ(target.count, 0);
  }
}

// The 101st board is refused with E_FAIL: the load stops there and keeps
// the 100 boards before it, in order.
TEST_F(TargetLoad, AHundredAndOneSectionsKeepTheFirstHundred) {
  const std::string path = FilePath("boards.tpl");
  std::vector<std::pair<std::string, BoardTemplate>> sections;
  for (int n = 100; n >= 0; --n)
    sections.emplace_back("gpib" + std::to_string(n), SimpleBoard(static_cast<uint8_t>(n)));
  ks::testing::WriteSections(path, sections);
  cGpibTarget target;
  MakeFileTarget(target, path);
  EXPECT_EQ(target.LoadBoards(), E_FAIL);
  ASSERT_EQ(target.count, kTargetCapacity);
  EXPECT_EQ(target.entries[0].board->boardNumber, 1) << "the last section found no room";
  EXPECT_EQ(target.entries[99].board->boardNumber, 100);
  ExpectConsistentTable(target);
}

// The reader's heap running out: E_OUTOFMEMORY when no document can be
// made, E_FAIL when the file cannot be read whole; no board then.
TEST_F(TargetLoad, TemplateHeapExhaustion) {
  const std::string path = FilePath("boards.tpl");
  ks::testing::WriteSections(path,
                             {{"gpib1", PatternedBoard(1, 1)}, {"gpib0", PatternedBoard(0, 0)}});
  const unsigned long before = TemplateHeap_AllocationCount();
  TemplateDocument_Free(TemplateDocument_Create(0));
  const unsigned long creation = TemplateHeap_AllocationCount() - before;
  ForEachAllocationFault(Allocator::Template, [&](const FaultRun& run) {
    cGpibTarget target;
    MakeFileTarget(target, path);
    const HRESULT status = target.LoadBoards();
    if (run.Met()) {
      EXPECT_EQ(status, run.nth <= creation ? E_OUTOFMEMORY : E_FAIL) << run;
      EXPECT_EQ(target.count, 0);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      EXPECT_EQ(BoardNumbers(target), (std::vector<int>{0, 1}));
    }
  });
}

// The module's allocator (a record and an item per board) and task memory
// (an item's name) running out: E_OUTOFMEMORY, keeping the boards added
// before, in order.
class TargetLoadOutOfMemory : public TargetLoad {
 protected:
  void SetUp() override {
    ks::testing::WriteSections(path, {{"gpib4", PatternedBoard(4, 4)},
                                      {"gpib1", PatternedBoard(1, 1)},
                                      {"gpib3", PatternedBoard(3, 3)}});
  }
  // The first `added` boards of the file, in order.
  void ExpectKept(const cGpibTarget& target, size_t added, const FaultRun& run) {
    const std::vector<int> fileOrder = {4, 1, 3};
    std::vector<int> expected(fileOrder.begin(), fileOrder.begin() + added);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(BoardNumbers(target), expected) << run;
    ExpectConsistentTable(target);
  }
  const std::string path = FilePath("boards.tpl");
};

TEST_F(TargetLoadOutOfMemory, BoardsBeforeAFailedRecordOrItemAreKept) {
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    cGpibTarget target;
    MakeFileTarget(target, path);
    const HRESULT status = target.LoadBoards();
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      ExpectKept(target, (run.nth - 1) / 2, run);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      EXPECT_EQ(BoardNumbers(target), (std::vector<int>{1, 3, 4}));
    }
  });
}

TEST_F(TargetLoadOutOfMemory, BoardsBeforeAFailedNameAreKept) {
  // A target takes task memory for its path: it is made before the loop.
  cGpibTarget target;
  MakeFileTarget(target, path);
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    const HRESULT status = target.LoadBoards();
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      ExpectKept(target, run.nth - 1, run);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      EXPECT_EQ(BoardNumbers(target), (std::vector<int>{1, 3, 4}));
    }
  });
}

TEST_F(TargetLoad, NoStreamOrAnEmptyOneHoldsNoBoards) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  {
    cGpibTarget target;
    MakeStreamTarget(target, provider.get());
    EXPECT_EQ(target.LoadBoards(), S_OK);
    EXPECT_EQ(target.count, 0);
  }
  provider->Store(kProviderDataId, {});
  {
    cGpibTarget target;
    MakeStreamTarget(target, provider.get());
    EXPECT_EQ(target.LoadBoards(), S_OK);
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(orvale::Calls(HostCall::Read), 0u) << "nothing to read";
  }
}

// A stream holds a template file: its boards load through a temporary
// file, which is gone afterwards, and the target is still a stream target
// with its path as before.
TEST_F(TargetLoad, AStreamLoadsTheTemplateFileItCarries) {
  const BoardTemplate six = PatternedBoard(6, 6);
  const BoardTemplate two = PatternedBoard(2, 2);
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(kProviderDataId, AsBytes(TemplateBytes({{"gpib6", six}, {"gpib2", two}})));
  cGpibTarget target;
  MakeStreamTarget(target, provider.get());
  target.path = "as before";
  ASSERT_EQ(target.LoadBoards(), S_OK);
  EXPECT_EQ(BoardNumbers(target), (std::vector<int>{2, 6}));
  EXPECT_TRUE(SameBytes(*target.entries[1].board, six));
  EXPECT_EQ(target.kind, kTargetStream);
  EXPECT_STREQ(target.path.c_str(), "as before");
  EXPECT_EQ(orvale::Calls(HostCall::OpenStream), 1u);
  EXPECT_EQ(ks::testing::TemporaryFilesIn(SystemTemp()).size(), 0u);
  // Reloading reads the stream again.
  ASSERT_EQ(target.LoadBoards(), S_OK);
  EXPECT_EQ(BoardNumbers(target), (std::vector<int>{2, 6}));
}

// A stream of a given size whose reads deliver what the test says.
class ScriptedStream : public IOvsStream {
 public:
  ScriptedStream(uint64_t size, std::string bytes, uint32_t chunk, uint32_t extra = 0)
      : size_(size), bytes_(std::move(bytes)), chunk_(chunk), extra_(extra) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, uint32_t bytes, uint32_t* read) override {
    ++reads;
    const size_t left = bytes_.size() - std::min(position_, bytes_.size());
    uint32_t n = std::min<uint32_t>({bytes, chunk_, static_cast<uint32_t>(left)});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    // A host that claims more than it was asked for.
    *read = n == 0 ? 0 : n + extra_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(int64_t offset, uint32_t origin, uint64_t* position) override {
    *position = origin == kStreamSeekEnd ? size_ + offset : static_cast<uint64_t>(offset);
    if (origin == kStreamSeekStart) position_ = static_cast<size_t>(offset);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

  std::atomic<ULONG> references{1};
  int reads = 0;

 private:
  uint64_t size_;
  std::string bytes_;
  uint32_t chunk_;
  uint32_t extra_;
  size_t position_ = 0;
};

// A provider that opens one given stream.
class OneStreamProvider : public IOvsStreamProvider {
 public:
  explicit OneStreamProvider(IOvsStream* stream) : stream_(stream) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Create(GUID, IOvsStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Open(GUID, IOvsStream** stream) override {
    stream_->AddRef();
    *stream = stream_;
    return S_OK;
  }
  std::atomic<ULONG> references{1};

 private:
  IOvsStream* stream_;
};

// A size that does not fit in memory, or in 32 bits, is refused before
// anything is allocated or read.
TEST_F(TargetLoad, AStreamTooLargeForMemoryIsRefusedWithoutAllocating) {
  for (uint64_t size : {uint64_t{0x100000000}, uint64_t{0x8000000000000000}, ~uint64_t{0}}) {
    SCOPED_TRACE(size);
    ScriptedStream stream(size, "", 1);
    OneStreamProvider provider(&stream);
    {
      cGpibTarget target;
      MakeStreamTarget(target, &provider);
      const unsigned long allocations = kspaluAllocationCount();
      EXPECT_EQ(target.LoadBoards(), E_OUTOFMEMORY);
      EXPECT_EQ(kspaluAllocationCount(), allocations);
      EXPECT_EQ(stream.reads, 0);
      EXPECT_EQ(target.count, 0);
    }
    EXPECT_EQ(stream.references.load(), 1u);
    EXPECT_EQ(provider.references.load(), 1u);
  }
}

// A stream that delivers fewer bytes than its size, or claims to deliver
// more than was asked, is E_FAIL; one that delivers in pieces is read
// whole.
TEST_F(TargetLoad, AStreamIsReadWholeOrNotAtAll) {
  const std::string file = TemplateBytes({{"gpib3", PatternedBoard(3, 3)}});
  struct Case {
    const char* what;
    uint64_t size;
    uint32_t chunk;
    uint32_t extra;
    HRESULT status;
  };
  const Case cases[] = {
      {"short by ten", file.size() + 10, 0xFFFFFFFFu, 0, E_FAIL},
      {"claims more than asked", file.size(), 64, 100000, E_FAIL},
      {"in pieces of 7", file.size(), 7, 0, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStream stream(c.size, file, c.chunk, c.extra);
    OneStreamProvider provider(&stream);
    cGpibTarget target;
    MakeStreamTarget(target, &provider);
    EXPECT_EQ(target.LoadBoards(), c.status);
    EXPECT_EQ(target.count, c.status == S_OK ? 1 : 0);
    EXPECT_EQ(target.kind, kTargetStream);
  }
}

// The host's failures are the load's status.
TEST_F(TargetLoad, FailingStreamCallsArePassedOn) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(kProviderDataId, AsBytes(TemplateBytes({{"gpib1", PatternedBoard(1, 1)}})));
  for (HostCall call : {HostCall::OpenStream, HostCall::Seek, HostCall::Read}) {
    for (unsigned long occurrence : {1ul, 2ul}) {
      if (call != HostCall::Seek && occurrence == 2) continue;
      SCOPED_TRACE(static_cast<int>(call));
      orvale::FailCall(call, occurrence, E_ACCESSDENIED);
      cGpibTarget target;
      MakeStreamTarget(target, provider.get());
      EXPECT_EQ(target.LoadBoards(), E_ACCESSDENIED);
      EXPECT_EQ(target.count, 0);
      orvale::ClearFailures();
    }
  }
}

// No usable temporary folder: E_FAIL before any name is used, nothing
// created anywhere.
TEST_F(TargetLoad, AStreamNeedsATemporaryFolder) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(kProviderDataId, AsBytes(TemplateBytes({{"gpib1", PatternedBoard(1, 1)}})));
  const std::string missing = Files() + "no-such-folder" + ks::testing::PathSeparator();
  const std::string tooLong = Files() + std::string(300, 'x') + ks::testing::PathSeparator();
  for (const std::string& folder : {missing, tooLong}) {
    SCOPED_TRACE(folder.size());
    ks::testing::TempFolderOverride unusable(folder);
    cGpibTarget target;
    MakeStreamTarget(target, provider.get());
    EXPECT_EQ(target.LoadBoards(), E_FAIL);
    EXPECT_EQ(target.count, 0);
  }
  EXPECT_TRUE(ks::testing::TemporaryFilesIn(Files()).empty());
}

// Out of memory during a stream load (the transfer buffer, records and
// items, the reader's heap): the failure status, the target still the
// stream target it was, and the temporary file gone after every run.
TEST_F(TargetLoad, AStreamLoadCleansUpOnEveryFailure) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(
      kProviderDataId,
      AsBytes(TemplateBytes({{"gpib1", PatternedBoard(1, 1)}, {"gpib0", PatternedBoard(0, 0)}})));
  // The reader's heap: no document is E_OUTOFMEMORY, a file not read whole
  // E_FAIL.
  const unsigned long before = TemplateHeap_AllocationCount();
  TemplateDocument_Free(TemplateDocument_Create(0));
  const unsigned long creation = TemplateHeap_AllocationCount() - before;
  for (Allocator allocator : {Allocator::Module, Allocator::Template}) {
    SCOPED_TRACE(ks::testing::AllocatorName(allocator));
    ForEachAllocationFault(allocator, [&](const FaultRun& run) {
      cGpibTarget target;
      MakeStreamTarget(target, provider.get());
      const HRESULT status = target.LoadBoards();
      if (run.Met()) {
        const bool outOfMemory = allocator == Allocator::Module || run.nth <= creation;
        EXPECT_EQ(status, outOfMemory ? E_OUTOFMEMORY : E_FAIL) << run;
        EXPECT_LT(target.count, 2);
      } else {
        EXPECT_EQ(status, S_OK) << run;
        EXPECT_EQ(BoardNumbers(target), (std::vector<int>{0, 1}));
      }
      EXPECT_EQ(target.kind, kTargetStream);
      EXPECT_STREQ(target.path.c_str(), "");
      EXPECT_TRUE(ks::testing::TemporaryFilesIn(SystemTemp()).empty()) << run;
    });
  }
}

// Three GPIB items, one of them marked 0xFF: two boards, in order.
TEST_F(TargetLoad, TheLiveSystemGivesItsGpibItems) {
  MemoryStore store;
  const BoardTemplate nine = SimpleBoard(9, "Bench nine");
  const BoardTemplate four = SimpleBoard(4, "Rack");
  BoardTemplate none = SimpleBoard(6);
  none.prop14 = kNoBoard;
  ks::testing::AddStoreBoard(store, nine);
  ks::testing::AddStoreBoard(store, none);
  ks::testing::AddStoreBoard(store, four);
  store.AddItem(kProviderDataId);  // an item of another class
  {
    cGpibTarget target;
    MakeSystemTarget(target, store);
    ASSERT_EQ(target.LoadBoards(), S_OK);
    EXPECT_EQ(BoardNumbers(target), (std::vector<int>{4, 9}));
    ASSERT_EQ(target.count, 2);
    EXPECT_STREQ(target.entries[0].board->nameText, "Rack");
    EXPECT_STREQ(target.entries[1].board->addressText, "10.0.0.9");
    EXPECT_EQ(int32_t{target.entries[1].board->prop57}, int32_t{nine.prop57});
    EXPECT_EQ(target.entries[0].partner, -1);
    ExpectConsistentTable(target);
    ASSERT_EQ(store.Queries().size(), 1u);
    EXPECT_TRUE(store.Queries()[0].itemClass == kGpibInterfaceClassId);
    EXPECT_EQ(store.Queries()[0].first, 1);
    EXPECT_EQ(store.Queries()[0].second, 0);
    EXPECT_EQ(store.Calls(StoreCall::ResetItems), 1u);
  }
  EXPECT_EQ(store.LiveObjects(), 0) << "every item, the enumerator and the listing released";
}

TEST_F(TargetLoad, LiveSystemFailures) {
  struct Case {
    const char* what;
    bool offerListing;
    StoreCall call;
    unsigned long occurrence;
    HRESULT injected;
    HRESULT status;
    int kept;
  };
  const Case cases[] = {
      {"no item listing", false, StoreCall::NextItem, 0, S_OK, PC_E_NO_ITEMS, 0},
      {"no query", true, StoreCall::ListingCreateQuery, 1, E_ACCESSDENIED, PC_E_NO_ITEMS, 0},
      {"query not run", true, StoreCall::ListingRunQuery, 1, E_ACCESSDENIED, E_ACCESSDENIED, 0},
      {"no restart", true, StoreCall::ResetItems, 1, E_UNEXPECTED, E_UNEXPECTED, 0},
      {"second item", true, StoreCall::NextItem, 2, E_UNEXPECTED, E_UNEXPECTED, 1},
      {"a property read", true, StoreCall::GetText, 3, E_UNEXPECTED, E_FAIL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    ks::testing::AddStoreBoard(store, SimpleBoard(2));
    ks::testing::AddStoreBoard(store, SimpleBoard(1));
    store.OfferItemListing(c.offerListing);
    store.FailCall(c.call, c.occurrence, c.injected);
    {
      cGpibTarget target;
      MakeSystemTarget(target, store);
      EXPECT_EQ(target.LoadBoards(), c.status);
      EXPECT_EQ(target.count, c.kept);
      ExpectConsistentTable(target);
    }
    EXPECT_EQ(store.LiveObjects(), 0);
  }
}

TEST_F(TargetLoad, AHundredAndOneItemsKeepTheFirstHundred) {
  MemoryStore store;
  for (int n = 0; n <= 100; ++n)
    ks::testing::AddStoreBoard(store, SimpleBoard(static_cast<uint8_t>(n)));
  cGpibTarget target;
  MakeSystemTarget(target, store);
  EXPECT_EQ(target.LoadBoards(), E_FAIL);
  EXPECT_EQ(target.count, kTargetCapacity);
  EXPECT_EQ(target.entries[99].board->boardNumber, 99);
  ExpectConsistentTable(target);
}

TEST_F(TargetLoad, ATargetThatWasNeverOpenedLoadsNothing) {
  cGpibTarget target;
  EXPECT_EQ(target.LoadBoards(), E_FAIL);
  target.kind = kTargetStream;
  EXPECT_EQ(target.LoadBoards(), E_FAIL) << "a stream target without its provider";
}

}  // namespace
