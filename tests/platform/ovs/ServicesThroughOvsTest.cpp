// The module's services binding, loaded afresh (servicesprobe.dll) and
// pointed by the registry at the folder of the real ovs.dll, gets the
// configuration of a named store and of a store file from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FreshModule.h"
#include "MemoryStore.h"
#include "StoreFiles.h"
#include "TestFolders.h"
#include "TestRegistry.h"
#include "host/Identifiers.h"
#include "host/StoreInterfaces.h"
#include "ovs/NamedStores.h"
#include "support/WideText.h"

namespace {

using ks::testing::ExecutableFolder;
using ks::testing::FreshModule;
using ks::testing::MemoryStore;
using ks::testing::PathSeparator;
using ks::testing::StoreFolder;
using ks::testing::TestMachineRegistry;
using ks::testing::Widen;
using ks::testing::WriteBytes;

constexpr uint32_t kNumber = 0x58C00013;
constexpr uint32_t kName = 0xB8C00048;

typedef HRESULT (*InitializeFn)();
// The configuration is the return value and the status comes last, unlike `ovsGetConfiguration`,
// which returns the status. The exports are looked up by name, so the compiler cannot check these
// types against them.
typedef IUnknown* (*GetConfigurationFn)(uint32_t, const WCHAR*, HRESULT*);
typedef HRESULT (*FinalizeFn)();

// The text property `property` of the GPIB board numbered `number`, found
// as the module finds a board.
std::basic_string<WCHAR> BoardText(IOvsConfiguration* configuration, int32_t number,
                                   uint32_t property) {
  // Stays empty when any step fails or no board matches, so a caller comparing it with the
  // expected text fails without a crash.
  std::basic_string<WCHAR> value;
  IOvsQuery* query = nullptr;
  if (FAILED(configuration->CreateQuery(kGpibInterfaceClassId, 1, 0, &query))) return value;
  // Narrows the class query to the one board number, so the first id found is enough.
  query->AddCondition(kNumber, number);
  IOvsIdEnumerator* ids = nullptr;
  const HRESULT ran = configuration->RunQuery(query, &ids);
  // Released before the result is looked at, so the early return below does not leak it.
  query->Release();
  if (FAILED(ran)) return value;
  GUID id;
  uint32_t fetched = 0;
  if (ids->Next(1, &id, &fetched) == S_OK) {
    IOvsItem* item = nullptr;
    if (SUCCEEDED(configuration->OpenItem(id, &item))) {
      WCHAR* text = nullptr;
      // The text is copied before it is freed. A null text must not be assigned to the string, but
      // CoTaskMemFree accepts it.
      if (SUCCEEDED(item->GetText(property, &text)) && text) value = text;
      CoTaskMemFree(text);
      item->Release();
    }
  }
  ids->Release();
  return value;
}

TEST(ServicesThroughOvs, TheBindingGetsConfigurationsOfNamedStoresFromTheRealLibrary) {
  // Set up before the binding is loaded and initialised, and destroyed after it, so the path is in
  // place for as long as the binding may look for it.
  TestMachineRegistry registry;
  registry.SetString("Software\\Kestrune\\Orvale", "SelfRegisteredOvsPath",
                     ExecutableFolder() + "ovs" + PathSeparator());
  // A board in a store registered under a name, as module tests set one up.
  MemoryStore bench("binding");
  const GUID board = bench.AddItem();
  bench.SetInt(board, kNumber, 1);
  bench.SetText(board, kName, WSTR("Bench"));

  StoreFolder folder;
  // This board is number 4 and the one in memory is number 1, so a configuration of the wrong
  // store would give an empty text.
  WriteBytes(folder.StorePath(),
             "{\"version\": 1, \"items\": [{\"id\": \"{11111111-2222-3333-4444-555555555555}\", "
             "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", "
             "\"ints\": {\"0x58C00013\": 4}, \"texts\": {\"0xB8C00048\": \"From file\"}}]}");
  const std::string corrupt = folder.Folder() + "corrupt.json";
  WriteBytes(corrupt, "[1, 2");
  {
    // The inner scope unloads the binding before the store, the folder and the registry settings
    // go.
    FreshModule binding("servicesprobe.dll");
    auto initialize = binding.Resolve<InitializeFn>("BindingInitialize");
    auto getConfiguration = binding.Resolve<GetConfigurationFn>("BindingGetConfiguration");
    auto finalize = binding.Resolve<FinalizeFn>("BindingFinalize");
    ASSERT_TRUE(initialize && getConfiguration && finalize);

    ASSERT_EQ(initialize(), S_OK);
    // Starts as a failure, so the S_OK expected below must come from the call.
    HRESULT status = E_FAIL;
    EXPECT_EQ(bench.ConfigurationText(), std::basic_string<WCHAR>(WSTR("memory:binding")));
    IUnknown* named = getConfiguration(2048, bench.ConfigurationText().c_str(), &status);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(BoardText(static_cast<IOvsConfiguration*>(named), 1, kName),
              std::basic_string<WCHAR>(WSTR("Bench")));
    named->Release();
    // Neither the binding nor the library may keep an object of the store once the caller has
    // released the configuration.
    EXPECT_EQ(bench.LiveObjects(), 0);

    IUnknown* file = getConfiguration(2048, Widen(folder.StorePath()).c_str(), &status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(BoardText(static_cast<IOvsConfiguration*>(file), 4, kName),
              std::basic_string<WCHAR>(WSTR("From file")));
    file->Release();

    // Now starts as a success, so the error must be written by the call.
    status = S_OK;
    EXPECT_EQ(getConfiguration(2048, Widen(corrupt).c_str(), &status), nullptr);
    EXPECT_EQ(status, ovs::kStoreCorrupt);
    // The message set while the library opened the file has to be readable from the test, through
    // the binding in between.
    EXPECT_EQ(ovs::LastErrorMessage().rfind(corrupt + ": not valid JSON", 0), 0u)
        << ovs::LastErrorMessage();

    // Comes after the configurations are released and while the module is still loaded.
    EXPECT_EQ(finalize(), S_OK);
  }
}

}  // namespace
