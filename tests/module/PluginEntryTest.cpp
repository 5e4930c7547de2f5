// The module as a host meets it: loaded by path, CreatePCExpert, then
// Register with the host's registrar and provider objects.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "ModuleHost.h"
#include "RawSlots.h"
#include "TestFolders.h"
#include "host/Identifiers.h"
#include "support/WideText.h"

namespace {

namespace raw = ks::testing::raw;

using ks::testing::CallLog;
using ks::testing::ExecutableFolder;
using ks::testing::IsLoaded;
using ks::testing::LoadedPath;
using ks::testing::ModuleHost;
using ks::testing::PluginModule;
using ks::testing::RecordingNaming;
using ks::testing::RecordingProvider;
using ks::testing::RecordingRegistrar;
using ks::testing::TempFolder;

const char* const kSatellites[] = {"ksGPIBpcjpn.dll", "ksGPIBpckor.dll", "ksGPIBpcchs.dll"};

bool AnySatelliteLoaded() {
  for (const char* satellite : kSatellites)
    if (IsLoaded(satellite)) return true;
  return false;
}

// Copies the built module into `folder`, with or without its satellites.
void CopyModuleInto(const std::string& folder, bool withSatellites) {
  ks::testing::CopyFileTo(ExecutableFolder() + "ksGPIBpc.pce", folder + "ksGPIBpc.pce");
  if (withSatellites)
    for (const char* satellite : kSatellites)
      ks::testing::CopyFileTo(ExecutableFolder() + satellite, folder + satellite);
}

// A copy of the built module in a folder of its own.
struct CopiedModule {
  explicit CopiedModule(bool withSatellites) {
    folder = temp.MakeFolder("plug-in");
    CopyModuleInto(folder, withSatellites);
  }
  TempFolder temp;
  std::string folder;
};

TEST(PluginEntry, RegistersTheProviderWithItsExactTexts) {
  ModuleHost host;
  ASSERT_NE(host.Expert(), nullptr);

  EXPECT_EQ(host.log, (CallLog{"extension", "itemClass", "provider", "query", "name"}));
  const RecordingRegistrar& registrar = host.registrar;
  ASSERT_EQ(registrar.extensions.size(), 1u);
  EXPECT_EQ(registrar.extensions[0].text, WSTR("kce"));
  EXPECT_EQ(registrar.extensions[0].a, 0);
  EXPECT_EQ(registrar.extensions[0].b, 0);
  EXPECT_EQ(registrar.extensions[0].c, 0);
  ASSERT_EQ(registrar.itemClasses.size(), 1u);
  EXPECT_EQ(registrar.itemClasses[0], kGpibInterfaceClassId);

  const RecordingProvider& provider = host.provider;
  ASSERT_EQ(provider.registrations.size(), 1u);
  const RecordingProvider::Registration& registration = provider.registrations[0];
  EXPECT_EQ(registration.dataId, kProviderDataId);
  EXPECT_EQ(registration.providerId, kProviderId);
  EXPECT_EQ(registration.name, WSTR("KS-488.2"));
  EXPECT_EQ(registration.version, WSTR("2.7.3"));
  EXPECT_NE(registration.icon, nullptr);
  EXPECT_EQ(registration.icon, host.Module().OwnIcon());

  ASSERT_EQ(provider.queries.size(), 1u);
  EXPECT_EQ(provider.queries[0], IID_IpcProviderNaming);
  EXPECT_EQ(host.naming.names, (std::vector<ks::tvk::WideString>{WSTR("ks-488.2")}));
  // Nothing kept: every reference the module took is back.
  EXPECT_EQ(host.naming.count, 1);
  EXPECT_EQ(provider.count, 1);
  EXPECT_EQ(registrar.count, 1);

  EXPECT_FALSE(AnySatelliteLoaded()) << "English is served by the module itself";
  EXPECT_EQ(host.ReleaseExpert(), 0u);
}

TEST(PluginEntry, ProviderWithoutTheNamingInterfaceIsStillRegistered) {
  PluginModule module(ks::testing::BuiltModulePath());
  IpcExpert3* expert = module.NewExpert();
  ASSERT_NE(expert, nullptr);
  CallLog log;
  RecordingRegistrar registrar(log);
  RecordingProvider provider(log, nullptr);

  EXPECT_EQ(expert->Register(&registrar, 1033, &provider), S_OK);
  EXPECT_EQ(log, (CallLog{"extension", "itemClass", "provider", "query"}));
  ASSERT_EQ(provider.registrations.size(), 1u);
  EXPECT_EQ(provider.registrations[0].name, WSTR("KS-488.2"));
  EXPECT_EQ(provider.count, 1);
  expert->Release();
}

// The host's answers are not examined: every call is still made.
TEST(PluginEntry, FailingHostCallsDoNotStopTheRegistration) {
  PluginModule module(ks::testing::BuiltModulePath());
  IpcExpert3* expert = module.NewExpert();
  ASSERT_NE(expert, nullptr);
  CallLog log;
  RecordingRegistrar registrar(log);
  RecordingNaming naming(log);
  RecordingProvider provider(log, &naming);
  registrar.answer = E_FAIL;
  naming.answer = E_ACCESSDENIED;
  provider.answer = E_OUTOFMEMORY;
  EXPECT_EQ(expert->Register(&registrar, 1033, &provider), S_OK);
  EXPECT_EQ(log, (CallLog{"extension", "itemClass", "provider", "query", "name"}));
  EXPECT_EQ(naming.count, 1);
  expert->Release();
}

// A null registrar or provider cannot be called: E_INVALIDARG, and nothing
// is called or loaded.
TEST(PluginEntry, RegisterWithANullHostObjectIsRefusedAndCallsNothing) {
  PluginModule module(ExecutableFolder() + "ksGPIBpc.pce");
  IpcExpert3* expert = module.NewExpert();
  ASSERT_NE(expert, nullptr);
  CallLog log;
  RecordingRegistrar registrar(log);
  RecordingProvider provider(log, nullptr);
  EXPECT_EQ(expert->Register(nullptr, 1041, &provider), E_INVALIDARG);
  EXPECT_EQ(expert->Register(&registrar, 1041, nullptr), E_INVALIDARG);
  EXPECT_EQ(expert->Register(nullptr, 1041, nullptr), E_INVALIDARG);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(AnySatelliteLoaded());
  EXPECT_EQ(expert->Release(), 0u);
}

// The satellite of each language comes from the module's own folder, not
// from the host's current folder or the executable's folder (which holds
// satellites of its own).
TEST(PluginEntry, SatelliteComesFromTheModulesOwnFolder) {
  struct Case {
    uint32_t languageId;
    const char* satellite;
  };
  for (const Case& c : {Case{1041, "ksGPIBpcjpn.dll"}, Case{1042, "ksGPIBpckor.dll"},
                        Case{2052, "ksGPIBpcchs.dll"}}) {
    SCOPED_TRACE(c.satellite);
    CopiedModule copy(true);
    const std::string elsewhere = copy.temp.MakeFolder("elsewhere");
    ks::testing::CurrentFolderScope current(elsewhere);
    ModuleHost host(c.languageId, copy.folder + "ksGPIBpc.pce");
    ASSERT_NE(host.Expert(), nullptr);

    EXPECT_EQ(LoadedPath(c.satellite), copy.folder + c.satellite);
    for (const char* other : kSatellites) {
      if (std::string(other) != c.satellite) {
        EXPECT_FALSE(IsLoaded(other)) << other;
      }
    }
    // The icon still comes from the module itself.
    ASSERT_EQ(host.provider.registrations.size(), 1u);
    EXPECT_NE(host.provider.registrations[0].icon, nullptr);
    EXPECT_EQ(host.provider.registrations[0].icon, host.Module().OwnIcon());

    EXPECT_EQ(host.ReleaseExpert(), 0u);
    EXPECT_FALSE(IsLoaded(c.satellite)) << "releasing the expert frees the satellite";
  }
}

TEST(PluginEntry, OtherLanguagesLoadNothingAndReleaseFreesNothing) {
  for (uint32_t languageId : {1033u, 0u, 1031u, 0x10411u}) {
    SCOPED_TRACE(languageId);
    {
      ModuleHost host(languageId);
      ASSERT_NE(host.Expert(), nullptr);
      EXPECT_FALSE(AnySatelliteLoaded());
      EXPECT_EQ(host.ReleaseExpert(), 0u);
      // Had the expert freed the module itself, the host's one reference
      // would be gone.
      EXPECT_EQ(GetModuleHandleA("ksGPIBpc.pce"), host.Module().handle);
    }
    EXPECT_FALSE(IsLoaded("ksGPIBpc.pce"));
  }
}

TEST(PluginEntry, MissingSatelliteFallsBackToTheModule) {
  CopiedModule copy(false);
  {
    ModuleHost host(1041, copy.folder + "ksGPIBpc.pce");
    ASSERT_NE(host.Expert(), nullptr);
    EXPECT_FALSE(AnySatelliteLoaded());
    EXPECT_EQ(host.provider.registrations.size(), 1u);
    EXPECT_EQ(host.ReleaseExpert(), 0u);
    EXPECT_EQ(GetModuleHandleA("ksGPIBpc.pce"), host.Module().handle);
  }
  EXPECT_FALSE(IsLoaded("ksGPIBpc.pce"));
}

// An exception thrown out of a plain C export would end the host: a failed
// creation is a status and a null expert.
TEST(PluginEntry, CreationFailureIsAStatusWithANullExpert) {
  PluginModule module(ks::testing::BuiltModulePath());
  ASSERT_NE(module.create, nullptr);
  bool failed = false;
  ks::testing::ForEachAllocationFault(ks::testing::Allocator::Module,
                                      [&](const ks::testing::FaultRun& run) {
                                        IpcExpert3* expert = reinterpret_cast<IpcExpert3*>(1);
                                        const HRESULT status = module.create(&expert);
                                        if (run.Met()) {
                                          EXPECT_EQ(status, E_OUTOFMEMORY);
                                          EXPECT_EQ(expert, nullptr);
                                          failed = true;
                                        } else {
                                          ASSERT_EQ(status, S_OK);
                                          ASSERT_NE(expert, nullptr);
                                          expert->Release();
                                        }
                                      });
  EXPECT_TRUE(failed);
  EXPECT_EQ(module.create(nullptr), E_POINTER) << "nowhere to put the expert: none is made";
}

typedef HRESULT(STDMETHODCALLTYPE* RawCreateCopier)(void* self, IUnknown*, uint32_t, void**,
                                                    void**);

TEST(PluginEntry, ExpertTableAsAHostCallsIt) {
  PluginModule module(ks::testing::BuiltModulePath());
  void* expert = module.NewExpert();
  ASSERT_NE(expert, nullptr);

  void* answer = nullptr;
  EXPECT_EQ(raw::Slot<raw::Query>(expert, 0)(expert, IID_IUnknown, &answer), S_OK);
  EXPECT_EQ(answer, expert) << "IUnknown is the object's start";
  EXPECT_EQ(raw::Slot<raw::Count>(expert, 2)(expert), 1u);
  EXPECT_EQ(raw::Slot<raw::Query>(expert, 0)(expert, IID_IpcExpert3, &answer), S_OK);
  EXPECT_EQ(answer, expert);
  EXPECT_EQ(raw::Slot<raw::Count>(expert, 2)(expert), 1u);
  answer = expert;
  EXPECT_EQ(raw::Slot<raw::Query>(expert, 0)(expert, IID_IpcProviderNaming, &answer),
            E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(raw::Slot<raw::Count>(expert, 1)(expert), 2u);
  EXPECT_EQ(raw::Slot<raw::Count>(expert, 2)(expert), 1u);

  // Slot 4: a copier for no source object is refused; no copier is handed out.
  void* copier = expert;
  void* reserved = expert;
  EXPECT_EQ(raw::Slot<RawCreateCopier>(expert, 4)(expert, nullptr, 0, &copier, &reserved),
            static_cast<HRESULT>(0x80040412u));
  EXPECT_EQ(copier, nullptr);
  EXPECT_EQ(reserved, nullptr);
  // Slots 5 and 6 hold the destructor; the trailing operation follows.
  EXPECT_EQ(raw::Slot<raw::Trailing>(expert, 7)(expert, 1, 2), S_OK);

  EXPECT_EQ(raw::Slot<raw::Count>(expert, 2)(expert), 0u);
}

// A chain of folders in a temporary folder, down to a module path of a
// given length, of at most 100 characters each; one of them ends at
// `decoyLength` characters and holds a decoy Japanese satellite. A module
// that took the satellite's folder from a cut module path would find the
// decoy there.
class FolderChain {
 public:
  FolderChain(const TempFolder& temp, size_t decoyLength, size_t modulePathLength) {
    const char separator = ks::testing::PathSeparator();
    const size_t folderLength = modulePathLength - std::string("ksGPIBpc.pce").size();
    std::string relative;
    std::string path = temp.Path();
    EXPECT_LT(path.size() + 20, decoyLength) << "the temporary folder's path is too long";
    while (path.size() < folderLength) {
      const size_t wanted = path.size() < decoyLength ? decoyLength : folderLength;
      const size_t left = wanted - path.size();
      const size_t part = left > 101 ? (left - 101 >= 2 ? 100 : 99) : left - 1;
      const std::string name =
          std::string(part, static_cast<char>('a' + folders_.size() % 26)) + separator;
      relative += name;
      path += name;
      folders_.push_back(path);
      if (path.size() == decoyLength) decoy_ = path;
    }
    EXPECT_EQ(temp.MakeFolder(relative), path);
    EXPECT_EQ(decoy_.size(), decoyLength);
    ks::testing::CopyFileTo(ExecutableFolder() + "ksGPIBpcjpn.dll", decoy_ + "ksGPIBpcjpn.dll");
    CopyModuleInto(Module(), true);
  }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

#if defined(_WIN32)
  // The C run-time's folder walk that TempFolder cleans up with stops at
  // 260 characters; the wide calls reach further, so the chain is taken
  // down here, deepest first.
  ~FolderChain() {
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      DeleteFileW(ks::testing::Widen(*folder + "ksGPIBpc.pce").c_str());
      for (const char* satellite : kSatellites)
        DeleteFileW(ks::testing::Widen(*folder + satellite).c_str());
      EXPECT_TRUE(RemoveDirectoryW(ks::testing::Widen(*folder).c_str()))
          << folder->size() << ": error " << GetLastError();
    }
  }
#endif

  // The folder that holds the module and its satellites.
  const std::string& Module() const { return folders_.back(); }

 private:
  std::vector<std::string> folders_;
  std::string decoy_;
};

// The module's path does not fit its 260-character buffer, or the
// satellite's path does not: no satellite is loaded, even though one lies
// beside the module. A path longer than the buffer comes back cut, as the
// shipped module meets it.
TEST(PluginEntry, ModulePathsThatDoNotFitLoadNoSatellite) {
  // Module path lengths: the satellite's name is 3 characters longer than
  // the module's, and the buffer holds 259 characters and a terminator; at
  // 260 and beyond GetModuleFileNameA answers the path cut to the buffer.
  // Wine loads by a narrow path of at most 260 characters, so the host
  // loads the module by its wide path, which reaches every length here.
  struct Case {
    size_t modulePathLength;
    bool loads;
  };
  for (const Case& c :
       {Case{256, true}, Case{257, false}, Case{259, false}, Case{260, false}, Case{300, false}}) {
    SCOPED_TRACE(c.modulePathLength);
    TempFolder temp;
    FolderChain chain(temp, 200, c.modulePathLength);
    ASSERT_EQ((chain.Module() + "ksGPIBpc.pce").size(), c.modulePathLength);
    {
      ModuleHost host(1041, chain.Module() + "ksGPIBpc.pce");
      ASSERT_NE(host.Expert(), nullptr);
      EXPECT_EQ(LoadedPath("ksGPIBpcjpn.dll"),
                c.loads ? chain.Module() + "ksGPIBpcjpn.dll" : std::string());
      EXPECT_EQ(host.ReleaseExpert(), 0u);
      EXPECT_FALSE(IsLoaded("ksGPIBpcjpn.dll"));
    }
  }
}

}  // namespace
