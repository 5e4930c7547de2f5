// ovs.dll and ovsutils.dll as a host meets them: loaded by path from their
// own folder, every entry point resolved by its plain name and called.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AllocationFaults.h"
#include "StoreFiles.h"
#include "TestFolders.h"
#include "TestRegistry.h"
#include "host/Identifiers.h"
#include "host/ServicesEntryPoints.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"
#include "support/WideText.h"

namespace {

using ks::testing::Allocator;
using ks::testing::ExecutableFolder;
using ks::testing::FaultRun;
using ks::testing::FileBytes;
using ks::testing::ForEachAllocationFault;
using ks::testing::PathSeparator;
using ks::testing::StoreFolder;
using ks::testing::Widen;
using ks::testing::WriteBytes;
using ks::tvk::WideString;

constexpr uint32_t kNumber = 0x58C00013;
constexpr uint32_t kName = 0xB8C00048;

// What an out text holds before a call writes it.
WCHAR kNotWrittenText[] = {0};
// A pointer that is not null, so a null found after a call proves that the call wrote it.
WCHAR* const kNotWritten = kNotWrittenText;

// A library loaded by path for one test.
class Library {
 public:
  // `path_` is declared before `module_` and so is built first, which the load relies on. A failed
  // load is recorded as a test failure here, and `Resolve` then answers null instead of calling
  // into nothing.
  explicit Library(const std::string& fileName)
      : path_(ExecutableFolder() + "ovs" + PathSeparator() + fileName),
        module_(LoadLibraryA(path_.c_str())) {
    EXPECT_NE(module_, nullptr) << path_;
  }
  // Function pointers from `Resolve` are dead after this, so they must not outlive the library
  // object.
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // `Fn` is taken on trust: the lookup goes by name alone, so a type that differs from the
  // exported function shows only when it is called.
  template <typename Fn>
  Fn Resolve(const char* name) const {
    FARPROC address = module_ ? GetProcAddress(module_, name) : nullptr;
    EXPECT_NE(address, nullptr) << name << " in " << path_;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
  }

 private:
  std::string path_;
  HMODULE module_;
};

// Each test gets its own fixture, so the library is loaded and its entry points resolved anew for
// each one.
class ServicesLibrary : public ::testing::Test {
 protected:
  // The named store outlives the test's own handle, so it is forgotten here, also when an ASSERT
  // ended the test early. Otherwise the next test would find its boards.
  void TearDown() override { ovs::ForgetMemoryStore("bench"); }

  // The board numbers of the GPIB items that `configuration` finds.
  static std::vector<int32_t> BoardNumbers(IOvsConfiguration* configuration) {
    // Goes the way a host does: create a query for the class, run it, step through the ids and
    // open each item. A number that cannot be read would appear as -1.
    std::vector<int32_t> numbers;
    IOvsQuery* query = nullptr;
    EXPECT_EQ(configuration->CreateQuery(kGpibInterfaceClassId, 1, 0, &query), S_OK);
    IOvsIdEnumerator* ids = nullptr;
    EXPECT_EQ(configuration->RunQuery(query, &ids), S_OK);
    // The enumerator has to work without the caller's reference to the query.
    query->Release();
    GUID id;
    uint32_t fetched = 0;
    // Compared with S_OK itself, since an enumerator reports its end with S_FALSE, which SUCCEEDED
    // would accept.
    while (ids->Next(1, &id, &fetched) == S_OK) {
      IOvsItem* item = nullptr;
      EXPECT_EQ(configuration->OpenItem(id, &item), S_OK);
      int32_t number = -1;
      EXPECT_EQ(item->GetInt(kNumber, &number), S_OK);
      numbers.push_back(number);
      item->Release();
    }
    ids->Release();
    return numbers;
  }

  // Must stay the first member: the initialisers below call `library.Resolve`, and members are
  // initialised in the order of declaration.
  Library library{"ovs.dll"};
  OvsInitializeFn initialize = library.Resolve<OvsInitializeFn>("ovsInitialize");
  OvsFinalizeFn finalize = library.Resolve<OvsFinalizeFn>("ovsFinalize");
  OvsGetConfigurationFn getConfiguration =
      library.Resolve<OvsGetConfigurationFn>("ovsGetConfiguration");
  OvsGetConfigurationExFn getConfigurationEx =
      library.Resolve<OvsGetConfigurationExFn>("ovsGetConfigurationEx");
};

TEST_F(ServicesLibrary, HandsOutTheConfigurationOfARegisteredMemoryStore) {
  ASSERT_TRUE(initialize && finalize && getConfiguration && getConfigurationEx);
  EXPECT_EQ(initialize(0), S_OK);
  ovs::Store bench = ovs::MemoryStoreNamed("bench");
  const GUID board = ovs::Store::NewItemId();
  // Applied at once, so the board is committed and a configuration opened later sees it without a
  // `Commit` on `bench`.
  ASSERT_EQ(bench.AddItem(board, kGpibInterfaceClassId, ovs::Apply::AtOnce), S_OK);
  ASSERT_EQ(bench.SetInt(board, kNumber, 3, ovs::Apply::AtOnce), S_OK);

  void* out = nullptr;
  ASSERT_EQ(getConfiguration(WSTR("memory:bench"), 2048, &out), S_OK);
  ASSERT_NE(out, nullptr);
  auto* configuration = static_cast<IOvsConfiguration*>(out);
  EXPECT_EQ(BoardNumbers(configuration), std::vector<int32_t>{3});
  IOvsItem* item = nullptr;
  ASSERT_EQ(configuration->OpenItem(board, &item), S_OK);
  EXPECT_EQ(item->SetText(kName, WSTR("Rack 2")), S_OK);
  item->Release();
  // The text set through the item is pending until this commit; only then can `bench` read it as a
  // committed value.
  EXPECT_EQ(configuration->Commit(0, 0), S_OK);
  EXPECT_EQ(bench.CommittedValue(board, kName),
            ovs::PropertyValue(std::optional<ovs::Text>(WSTR("Rack 2"))))
      << "the services and the test share one store";

  // The second entry point is asked while the first configuration is still open, and must find the
  // same board.
  void* again = nullptr;
  ASSERT_EQ(getConfigurationEx(WSTR("memory:bench"), 0, nullptr, &again), S_OK);
  EXPECT_EQ(BoardNumbers(static_cast<IOvsConfiguration*>(again)), std::vector<int32_t>{3});
  static_cast<IUnknown*>(again)->Release();
  EXPECT_EQ(configuration->Release(), 0u) << "the caller held the only reference";
  // Zero only if the queries, enumerators and items handed out above were released as well as both
  // configurations.
  EXPECT_EQ(bench.LiveObjects(), 0);

  // One finalise matches the one initialise at the top, so the second has nothing to undo and must
  // be refused.
  EXPECT_EQ(finalize(), S_OK);
  EXPECT_EQ(finalize(), E_UNEXPECTED) << "nothing left to finalise";
}

TEST_F(ServicesLibrary, OpensStoreFilesAndRefusesTextsThatNameNoStore) {
  // `initialize` is not called in this test: a configuration can be had without it.
  ASSERT_TRUE(getConfiguration);
  StoreFolder folder;
  // The store file, written through the store library.
  {
    ovs::Store store;
    ASSERT_EQ(ovs::Store::OpenFile(folder.StorePath(), &store), S_OK);
    const GUID board = ovs::Store::NewItemId();
    ASSERT_EQ(store.AddItem(board, kGpibInterfaceClassId), S_OK);
    ASSERT_EQ(store.SetInt(board, kNumber, 5), S_OK);
    ASSERT_EQ(store.Commit(), S_OK);
  }
  void* out = nullptr;
  ASSERT_EQ(getConfiguration(Widen(folder.StorePath()).c_str(), 2048, &out), S_OK);
  EXPECT_EQ(BoardNumbers(static_cast<IOvsConfiguration*>(out)), std::vector<int32_t>{5});
  static_cast<IUnknown*>(out)->Release();

  // `new.json` was never written. Opening it succeeds and gives a configuration without items,
  // unlike a memory store name nobody registered, which is refused below.
  ASSERT_EQ(getConfiguration(Widen(folder.Folder() + "new.json").c_str(), 2048, &out), S_OK);
  EXPECT_TRUE(BoardNumbers(static_cast<IOvsConfiguration*>(out)).empty())
      << "a missing file is empty";
  static_cast<IUnknown*>(out)->Release();

  const std::string corrupt = folder.Folder() + "corrupt.json";
  // The array is opened with `[` but the text goes on with `}`, so it cannot be parsed.
  WriteBytes(corrupt, "{\"version\": 1, \"items\": [}");
  const struct {
    WideString text;
    HRESULT status;
    std::string message;
  } refused[] = {
      {Widen(corrupt), ovs::kStoreCorrupt, corrupt + ": not valid JSON"},
      {WSTR("memory:nobody"), ovs::kStoreNotFound, "memory:nobody: no in-memory store"},
      {WideString(), E_INVALIDARG, "no store named"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    // Any value but null will do: the call has to clear the pointer even when it fails.
    out = &out;
    EXPECT_EQ(getConfiguration(r.text.c_str(), 2048, &out), r.status);
    EXPECT_EQ(out, nullptr);
    // `rfind` from position 0 tests for a prefix, so the message may go on with details such as
    // where the parsing stopped.
    EXPECT_EQ(ovs::LastErrorMessage().rfind(r.message, 0), 0u) << ovs::LastErrorMessage();
  }
  // A refused file keeps its bytes; opening it neither repairs nor empties it.
  EXPECT_EQ(FileBytes(corrupt), std::string("{\"version\": 1, \"items\": [}"));
  EXPECT_EQ(getConfiguration(nullptr, 2048, &out), E_INVALIDARG);
  // No store "bench" exists in this test, so E_POINTER instead of `kStoreNotFound` shows that the
  // out pointer is checked before the name is looked up.
  EXPECT_EQ(getConfiguration(WSTR("memory:bench"), 2048, nullptr), E_POINTER);
}

class UtilityLibrary : public ::testing::Test {
 protected:
  Library library{"ovsutils.dll"};
  OvsU32ToStringFn u32ToString = library.Resolve<OvsU32ToStringFn>("ovsU32ToString");
  OvsGuidFromStringFn guidFromString = library.Resolve<OvsGuidFromStringFn>("ovsGuidFromString");
  OvsGuidToStringFn guidToString = library.Resolve<OvsGuidToStringFn>("ovsGuidToString");
  OvsFreeFn freeText = library.Resolve<OvsFreeFn>("ovsFree");
};

TEST_F(UtilityLibrary, WritesNumbersAndGuidsAsTextsThatOvsFreeFrees) {
  ASSERT_TRUE(u32ToString && guidFromString && guidToString && freeText);
  const struct {
    unsigned value;
    // 4294967295 is the largest 32-bit value; a conversion through a signed int would write "-1".
    WideString text;
  } numbers[] = {{0, WSTR("0")}, {42, WSTR("42")}, {4294967295u, WSTR("4294967295")}};
  for (const auto& n : numbers) {
    WCHAR* text = nullptr;
    ASSERT_EQ(u32ToString(n.value, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(WideString(text), n.text);
    // The text belongs to the caller, who gives it back through the library's own free function.
    freeText(text);
  }
  EXPECT_EQ(u32ToString(1, nullptr), E_POINTER);

  WCHAR* text = nullptr;
  ASSERT_EQ(guidToString(&kGpibInterfaceClassId, &text), S_OK);
  EXPECT_EQ(WideString(text), WideString(WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A6}")));
  GUID back = {};
  EXPECT_EQ(guidFromString(text, &back), S_OK);
  EXPECT_EQ(back, kGpibInterfaceClassId);
  freeText(text);
  // `text` still holds the freed address here, so the null expected next shows that the out text
  // is cleared on failure too.
  EXPECT_EQ(guidToString(nullptr, &text), E_POINTER);
  EXPECT_EQ(text, nullptr);
  // Freeing null is allowed.
  freeText(nullptr);
}

TEST_F(UtilityLibrary, ReadsTheBracedGuidFormAndNothingElse) {
  ASSERT_TRUE(guidFromString);
  GUID read = {};
  EXPECT_EQ(guidFromString(WSTR("{de003c84-a910-11d3-8c1d-0050049fd5a6}"), &read), S_OK);
  EXPECT_EQ(read, kGpibInterfaceClassId) << "either case";
  // Each text departs from the form in one way: braces missing, the closing one missing, a
  // character after it, the first or last dash missing, a letter that is no hex digit, a digit too
  // few, or a no-break space before the brace.
  const WideString refused[] = {
      WSTR(""),
      WSTR("DE003C84-A910-11D3-8C1D-0050049FD5A6"),
      WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A6"),
      WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A6}x"),
      WSTR("{DE003C84A910-11D3-8C1D-0050049FD5A6}"),
      WSTR("{DE003C84-A910-11D3-8C1D0050049FD5A6}"),
      WSTR("{GE003C84-A910-11D3-8C1D-0050049FD5A6}"),
      WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A}"),
      WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A6\u00A0}"),
  };
  for (const WideString& text : refused) {
    // Starts as another valid GUID, so a partly parsed text that wrote some fields would show.
    GUID untouched = kProviderId;
    EXPECT_EQ(guidFromString(text.c_str(), &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, kProviderId);
  }
  // A null text is E_POINTER here, while `getConfiguration` answers E_INVALIDARG for one.
  EXPECT_EQ(guidFromString(nullptr, &read), E_POINTER);
  EXPECT_EQ(guidFromString(WSTR("{DE003C84-A910-11D3-8C1D-0050049FD5A6}"), nullptr), E_POINTER);
}

TEST_F(UtilityLibrary, TextsWithoutTaskMemoryFailAndHandOutNothing) {
  ASSERT_TRUE(u32ToString && guidToString && freeText);
  // The body may run several times. `run.Met()` tells whether the call ran into the failing
  // allocation: if so it must report that and hand out null, otherwise the text must be whole and
  // is freed. An ASSERT in the lambda leaves only that run.
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    WCHAR* number = kNotWritten;
    const HRESULT status = u32ToString(123, &number);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_EQ(number, nullptr) << run;
    } else {
      ASSERT_EQ(status, S_OK) << run;
      EXPECT_EQ(WideString(number), WideString(WSTR("123")));
      freeText(number);
    }
  });
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    WCHAR* text = kNotWritten;
    // The same rule for the GUID text, with its own series of faults.
    const HRESULT status = guidToString(&kProviderId, &text);
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_EQ(text, nullptr) << run;
    } else {
      ASSERT_EQ(status, S_OK) << run;
      EXPECT_EQ(WideString(text), WideString(WSTR("{572F0786-9EEC-11D8-95F0-000795B9843F}")));
      freeText(text);
    }
  });
}

}  // namespace
