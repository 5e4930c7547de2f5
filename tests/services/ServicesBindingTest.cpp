// The binding to the host's configuration services: finding the libraries
// through the registry, loading them once, and sharing one counted
// initialisation.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FreshBinding.h"
#include "services/ServicesLibraryPath.h"
#include "support/WideText.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#endif

namespace {

using ks::testing::FreshBinding;
using ks::testing::kInstallationKey;
using ks::testing::TestMachineRegistry;
using ks::testing::TestServicesFolder;
using ks::testing::Widen;

// The folder of the loaded "ovs.dll", or empty when none is loaded.
std::string LoadedServicesFolder() {
  // Asking for the handle adds no reference, so this lookup does not itself keep the library
  // loaded.
  HMODULE services = GetModuleHandleA("ovs.dll");
  if (!services) return std::string();
  char path[2048] = {};
  const DWORD length = GetModuleFileNameA(services, path, sizeof path);
  std::string full(path, length);
  // The separator is kept, so "/a/services1/ovs.dll" gives "/a/services1/", the same form as
  // TestServicesFolder() returns. Without any separator, rfind gives npos, npos + 1 wraps to 0 and
  // the result is empty.
  return full.substr(0, full.rfind(ks::testing::PathSeparator()) + 1);
}

class ServicesBinding : public ::testing::Test {
 protected:
  // Runs after the test body, when a FreshBinding local to it is already destroyed. Each test must
  // therefore have released its configurations and let both libraries go by then, or free by hand
  // what the binding keeps.
  void TearDown() override {
    EXPECT_EQ(probe.liveConfigurations.load(), 0);
    EXPECT_EQ(GetModuleHandleA("ovs.dll"), nullptr) << "the libraries are freed";
    EXPECT_EQ(GetModuleHandleA("ovsutils.dll"), nullptr);
  }
  TestMachineRegistry registry;
  // The shared record, not a copy. Constructing a FreshBinding resets it, so a test that presets
  // an answer has to do so after its binding exists.
  OvsProbeState& probe = OvsProbe();
};

TEST_F(ServicesBinding, SharesOneInitialisationAndOneLoad) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  FreshBinding binding;
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(probe.initializeCalls.load(), 1);
  // A reset leaves -1 here, so 0 shows that the library was called and was given 0.
  EXPECT_EQ(probe.lastInitializeArgument, 0);
  EXPECT_EQ(probe.servicesAttached.load(), 1);
  EXPECT_EQ(probe.utilityAttached.load(), 1);

  EXPECT_EQ(binding.Finalize(), S_OK);
  EXPECT_EQ(probe.finalizeCalls.load(), 0) << "one initialisation is still out";
  EXPECT_EQ(probe.servicesDetached.load(), 0);

  // The value 2 is a success code different from S_OK, so the next check can tell the library's
  // own status from a fixed S_OK. The first Finalize above returned S_OK without asking the
  // library.
  probe.finalizeStatus = static_cast<HRESULT>(0x00000002);
  EXPECT_EQ(binding.Finalize(), static_cast<HRESULT>(0x00000002)) << "the library's status";
  EXPECT_EQ(probe.finalizeCalls.load(), 1);
  EXPECT_EQ(probe.servicesDetached.load(), 1);
  EXPECT_EQ(probe.utilityDetached.load(), 1);

  // Nothing left to finalise; nothing changes.
  EXPECT_EQ(binding.Finalize(), E_FAIL);
  EXPECT_EQ(probe.finalizeCalls.load(), 1);

  // Unbound again: the next initialisation loads anew.
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(probe.servicesAttached.load(), 2);
  EXPECT_EQ(probe.initializeCalls.load(), 2);
  // The preset status is still in force, since only a new FreshBinding or an explicit reset would
  // clear it.
  EXPECT_EQ(binding.Finalize(), static_cast<HRESULT>(0x00000002));
}

TEST_F(ServicesBinding, FinaliseWithoutInitialiseFailsAndLoadsNothing) {
  // The libraries can be found here, so the failure below comes from the missing initialisation
  // and not from a missing folder.
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  FreshBinding binding;
  EXPECT_EQ(binding.Finalize(), E_FAIL);
  EXPECT_EQ(probe.servicesAttached.load(), 0);
  EXPECT_EQ(probe.finalizeCalls.load(), 0);
}

TEST_F(ServicesBinding, FindsTheFolderInTheRegistryInItsOrder) {
  ks::testing::TempFolder temp;
  // Slot 0 stays unused, so that a case's expected number is also the index of its folder, and 0
  // is free to mean that nothing loads.
  std::string folders[5];
  for (int i = 1; i <= 4; ++i) {
    folders[i] = temp.MakeFolder("services" + std::to_string(i));
    for (const char* file : {"ovs.dll", "ovsutils.dll"})
      ks::testing::CopyFileTo(TestServicesFolder() + file, folders[i] + file);
  }
  const std::string tooLong(1500, 'x');
  struct Case {
    const char* what;
    // SelfRegisteredOvsPath, CurrentOvsPath, SelfRegisteredPath, CurrentPath;
    // null: absent.
    const char* values[4];
    int expected;  // 0: nothing is loaded
  };
  // These pointers refer into the strings of the array, which must not change while the cases are
  // in use.
  const char* f1 = folders[1].c_str();
  const char* f2 = folders[2].c_str();
  const char* f3 = folders[3].c_str();
  const char* f4 = folders[4].c_str();
  const char* empty = "";
  // Absent and empty differ. With the first value absent, the search goes on to the second: {null,
  // f2, f3, f4} gives 2. With the first value empty, the second is skipped and the host's pair
  // decides: {empty, f2, f3, f4} gives 3, and 4 once f3 is absent as well.
  const Case cases[] = {
      {"services' own folder first", {f1, f2, f3, f4}, 1},
      {"then the current services folder", {nullptr, f2, f3, f4}, 2},
      {"an empty first value falls back to the host", {empty, f2, f3, f4}, 3},
      {"... or the host's current folder", {empty, f2, nullptr, f4}, 4},
      {"the host's own folder before its current one", {nullptr, nullptr, f3, f4}, 3},
      {"the host's current folder last", {nullptr, nullptr, nullptr, f4}, 4},
      {"a value too long for its buffer counts as absent", {tooLong.c_str(), f2, f3, f4}, 2},
      {"no values at all", {nullptr, nullptr, nullptr, nullptr}, 0},
      {"all empty", {empty, empty, empty, empty}, 0},
  };
  const char* names[4] = {"SelfRegisteredOvsPath", "CurrentOvsPath", "SelfRegisteredPath",
                          "CurrentPath"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the key drops the values of the case before. It is created again so that a case
    // without values still has a key; a missing key has its own test.
    registry.RemoveKey(kInstallationKey);
    registry.CreateKey(kInstallationKey);
    for (int i = 0; i < 4; ++i)
      if (c.values[i]) registry.SetString(kInstallationKey, names[i], c.values[i]);
    // A new binding for each case starts with nothing loaded and with zeroed counts, which is why
    // one initialise call is expected each time and not a running total.
    FreshBinding binding;
    EXPECT_EQ(binding.Initialize(), S_OK);
    EXPECT_EQ(LoadedServicesFolder(), c.expected ? folders[c.expected] : std::string());
    // Initialize answers S_OK whether or not a library was found, so the folder and this count are
    // what tell the cases apart.
    EXPECT_EQ(probe.initializeCalls.load(), c.expected ? 1 : 0);
    EXPECT_EQ(binding.Finalize(), S_OK);
    // The unload matters to the next case too: the lookup goes by file name alone and would find a
    // copy left over from this folder.
    EXPECT_EQ(LoadedServicesFolder(), std::string());
  }
  registry.RemoveKey(kInstallationKey);
}

// A value of another type is no folder: the next one is taken.
TEST_F(ServicesBinding, AValueThatIsNotAStringCountsAsAbsent) {
  // The number sits in the value that is consulted first, so reaching the folder in the second one
  // proves that it was passed over. An empty string in its place would have skipped
  // CurrentOvsPath.
  registry.SetDword(kInstallationKey, "SelfRegisteredOvsPath", 1);
  registry.SetString(kInstallationKey, "CurrentOvsPath", TestServicesFolder());
  FreshBinding binding;
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(LoadedServicesFolder(), TestServicesFolder());
  EXPECT_EQ(binding.Finalize(), S_OK);
}

TEST_F(ServicesBinding, MissingKeyInitialisesWithoutAConfiguration) {
  registry.RemoveKey(kInstallationKey);
  FreshBinding binding;
  EXPECT_EQ(binding.Initialize(), S_OK);
  // An arbitrary value that the binding would not produce, so any write to the status would show.
  HRESULT status = static_cast<HRESULT>(12345);
  EXPECT_EQ(binding.GetConfiguration(2048, WSTR("system"), &status), nullptr);
  EXPECT_EQ(status, static_cast<HRESULT>(12345)) << "the status is not touched";
  EXPECT_EQ(binding.Finalize(), S_OK);
  EXPECT_EQ(probe.servicesAttached.load(), 0);
}

TEST_F(ServicesBinding, HandsOutTheServicesConfiguration) {
  // Only the value consulted last is set, so the search has to pass the three absent ones to find
  // the folder.
  registry.SetString(kInstallationKey, "CurrentPath", TestServicesFolder());
  FreshBinding binding;
  ASSERT_EQ(binding.Initialize(), S_OK);

  // Starts as a failure, so the S_OK checked below must have been written by the call.
  HRESULT status = E_UNEXPECTED;
  IUnknown* configuration = binding.GetConfiguration(2048, WSTR("live system"), &status);
  ASSERT_NE(configuration, nullptr);
  EXPECT_EQ(status, S_OK);
  EXPECT_EQ(probe.lastFlags, 2048u);
  EXPECT_EQ(probe.lastText, WSTR("live system"));
  EXPECT_EQ(probe.liveConfigurations.load(), 1);
  // Release returns the references that remain. Zero means the binding kept none of its own, and
  // the live count can drop back to the 0 that TearDown expects.
  EXPECT_EQ(configuration->Release(), 0u) << "one reference, the caller's";

  // Success without an object is a failure.
  probe.givesConfiguration = false;
  // Set to success beforehand, so that E_FAIL can only come from the call. The library itself
  // still reports S_OK here and merely hands out no object.
  status = S_OK;
  EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), &status), nullptr);
  EXPECT_EQ(status, E_FAIL);
  // A failure is passed on; no status pointer is fine.
  probe.configurationStatus = E_ACCESSDENIED;
  EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), &status), nullptr);
  EXPECT_EQ(status, E_ACCESSDENIED);
  EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), nullptr), nullptr);
  // One request succeeded, one gave no object and two were refused. The one without a status
  // pointer is included, so it too reached the library.
  EXPECT_EQ(probe.getConfigurationCalls.load(), 4);

  EXPECT_EQ(binding.Finalize(), S_OK);
}

// A failed initialisation of the services is nobody's to finalise: the
// binding stays uninitialised, gives back the libraries, and can try again.
TEST_F(ServicesBinding, FailedInitialisationLeavesNothingBehind) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  FreshBinding binding;
  // Has to follow the binding's construction, which resets this answer to S_OK.
  probe.initializeStatus = E_ACCESSDENIED;
  EXPECT_EQ(binding.Initialize(), E_ACCESSDENIED);
  EXPECT_EQ(probe.servicesAttached.load(), 1);
  EXPECT_EQ(probe.servicesDetached.load(), 1) << "what it loaded is unloaded";
  EXPECT_EQ(probe.utilityDetached.load(), 1);
  // The failed attempt was not counted, so there is nothing to take back and the library's
  // finalise is not called.
  EXPECT_EQ(binding.Finalize(), E_FAIL) << "not initialised";
  EXPECT_EQ(probe.finalizeCalls.load(), 0);

  probe.initializeStatus = S_OK;
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(probe.servicesAttached.load(), 2) << "loaded anew";
  EXPECT_EQ(probe.initializeCalls.load(), 2);
  EXPECT_EQ(binding.Finalize(), S_OK);
  // Two initialise calls reached the library but only the second succeeded, so just one finalise
  // is due.
  EXPECT_EQ(probe.finalizeCalls.load(), 1);
}

// A folder whose library paths do not fit 1024 wide characters loads
// nothing, as if the libraries were missing.
TEST_F(ServicesBinding, FolderTooLongForThePathLoadsNothing) {
  std::string folder = TestServicesFolder();
  // The 1024 characters leave no room for the terminating null, and the longer "ovsutils.dll"
  // exceeds the limit further. The folder must not already be longer than 1017, or the unsigned
  // subtraction would wrap to a huge length.
  folder += std::string(1017 - folder.size(), 'y');  // 1017 + "ovs.dll" = 1024
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", folder);
  FreshBinding binding;
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), nullptr), nullptr);
  EXPECT_EQ(probe.servicesAttached.load(), 0);
  EXPECT_EQ(binding.Finalize(), S_OK);
}

TEST(ServicesLibraryPath, ComposesOnlyWhatFitsTheBuffer) {
  struct Case {
    size_t folderLength;
    const char* fileName;
    bool fits;
  };
  // The limit includes the terminating null: 1016 + 7 + 1 = 1024 fits, 1017 gives 1025 and does
  // not. For the longer name, 1011 + 12 + 1 = 1024 is the last fit. An empty folder yields the
  // bare file name.
  for (const Case& c : {Case{1016, "ovs.dll", true}, Case{1017, "ovs.dll", false},
                        Case{1011, "ovsutils.dll", true}, Case{1012, "ovsutils.dll", false},
                        Case{0, "ovs.dll", true}, Case{2000, "ovs.dll", false}}) {
    SCOPED_TRACE(std::to_string(c.folderLength) + " " + c.fileName);
    const ks::tvk::WideString folder(c.folderLength, 'f');
    const ks::tvk::WideString name = Widen(c.fileName);
    WCHAR out[kServicesPathSize];
    // The filler makes a write visible: after a refusal the first character must still be '#', so
    // not even the start of the path was copied.
    std::fill(std::begin(out), std::end(out), WCHAR('#'));
    EXPECT_EQ(ComposeServicesLibraryPath(folder.c_str(), name.c_str(), out), c.fits);
    if (c.fits)
      EXPECT_EQ(ks::tvk::WideString(out), folder + name);
    else
      EXPECT_EQ(out[0], WCHAR('#')) << "nothing written";
  }
}

#if !defined(_WIN32)
// The longest folder whose paths still fit, end to end.
TEST_F(ServicesBinding, LongestFolderThatFitsLoads) {
  ks::testing::TempFolder temp;
  std::string folder = temp.Path();
  // This is 1024 - 1 - 12 = 1011, measured by the longer of the two names, so "ovs.dll" fits as
  // well.
  const size_t wanted = 1024 - 1 - std::strlen("ovsutils.dll");
  while (folder.size() < wanted) {
    const size_t left = wanted - folder.size();
    // Each round adds a name and its slash and must never leave 1 character over, which could not
    // hold both. With 250 left it takes 100 + 1, leaving 149. With 102 left, taking 101 would
    // leave 1, so it takes 99 + 1 and the last round adds "d/". At 101 or less, the name fills all
    // but the slash.
    const size_t part = left > 101 ? (left - 101 >= 2 ? 100 : 99) : left - 1;
    folder += std::string(part, 'd') + "/";
  }
  // A shorter folder would load just as well and prove nothing about the limit, so the exact
  // length is required before going on.
  ASSERT_EQ(folder.size(), wanted);
  // MakeFolder is given only the part below the temporary folder, so that folder's own path is cut
  // off first.
  temp.MakeFolder(folder.substr(temp.Path().size()));
  for (const char* file : {"ovs.dll", "ovsutils.dll"})
    ks::testing::CopyFileTo(TestServicesFolder() + file, folder + file);
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", folder);
  FreshBinding binding;
  EXPECT_EQ(binding.Initialize(), S_OK);
  EXPECT_EQ(probe.initializeCalls.load(), 1);
  EXPECT_EQ(binding.Finalize(), S_OK);
}
#endif

#if !defined(_WIN32)
// A library the system refuses to load counts as missing; an entry point
// that cannot be resolved stays null and is not called.
TEST_F(ServicesBinding, RefusedLoadsAndMissingEntryPoints) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  {
    FreshBinding binding;
    // Armed once the binding's own module is loaded, so that loading it cannot use up the failure.
    ASSERT_TRUE(KsPosixFailCall("LoadLibraryExW", 1, 1));
    EXPECT_EQ(binding.Initialize(), S_OK);
    KsPosixDisarmCallFailures();
    EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), nullptr), nullptr);
    EXPECT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.servicesAttached.load(), 0);
  }
  {
    FreshBinding binding;
    // ovsGetConfiguration is the first entry point resolved.
    ASSERT_TRUE(KsPosixFailCall("GetProcAddress", 1, 0));
    // One missing entry point does not disable the others: the library is still initialised here
    // and finalised below.
    EXPECT_EQ(binding.Initialize(), S_OK);
    KsPosixDisarmCallFailures();
    EXPECT_EQ(probe.initializeCalls.load(), 1);
    HRESULT status = static_cast<HRESULT>(12345);
    EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), &status), nullptr);
    // Without the entry point the status is left alone, as when no library is found. E_FAIL is for
    // a library that was asked and reported success without an object.
    EXPECT_EQ(status, static_cast<HRESULT>(12345));
    EXPECT_EQ(probe.getConfigurationCalls.load(), 0);
    EXPECT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.finalizeCalls.load(), 1);
  }
}
#endif

TEST_F(ServicesBinding, ConcurrentUsersLeaveConsistentCounts) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  FreshBinding binding;
  constexpr int kThreads = 8;
  // The threads only count what goes wrong, and the total is checked once they have all been
  // joined.
  std::atomic<int> failures{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // The threads spin until all eight have arrived, so that their first calls overlap as much
      // as possible.
      ++ready;
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < 50; ++i) {
        // From here to its Finalize the thread holds an initialisation of its own, so the
        // libraries must stay loaded and give it a configuration, whatever the other threads take
        // back meanwhile.
        if (binding.Initialize() != S_OK) ++failures;
        HRESULT status = E_UNEXPECTED;
        IUnknown* configuration = binding.GetConfiguration(2048, WSTR("x"), &status);
        if (!configuration || status != S_OK) ++failures;
        if (configuration) configuration->Release();
        if (binding.Finalize() != S_OK) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // How often the count falls to zero depends on the scheduling, so anything from 1 to 400 real
  // initialisations is possible. What must hold is that each is paired with one load, one finalise
  // and one unload.
  EXPECT_GE(probe.initializeCalls.load(), 1);
  EXPECT_EQ(probe.initializeCalls.load(), probe.finalizeCalls.load());
  EXPECT_EQ(probe.servicesAttached.load(), probe.servicesDetached.load());
  EXPECT_EQ(probe.utilityAttached.load(), probe.utilityDetached.load());
  EXPECT_EQ(probe.servicesAttached.load(), probe.initializeCalls.load())
      << "one load per initialisation of the services";
  EXPECT_EQ(probe.getConfigurationCalls.load(), kThreads * 50);
  // Had a single count been left over, this call would have returned S_OK.
  EXPECT_EQ(binding.Finalize(), E_FAIL) << "every initialisation was taken back";
}

}  // namespace

namespace {

// Frees a library that the binding left loaded on purpose, once the binding
// itself is gone; true when there was one.
bool FreeLeftOver(const char* fileName) {
  // The handle comes without a reference of its own, so the FreeLibrary below gives up one that
  // the binding left behind. Calling this while the binding still uses the library would unload it
  // too early.
  HMODULE left = GetModuleHandleA(fileName);
  if (!left) return false;
  FreeLibrary(left);
  return true;
}

// With one library missing, what loaded stays loaded, nothing is resolved,
// and loading is not tried again while the binding's module stays.
TEST_F(ServicesBinding, HalfLoadedLibrariesResolveNothing) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder("testovs-half"));
  {
    FreshBinding binding;
    EXPECT_EQ(binding.Initialize(), S_OK);
    // Initialize reports S_OK and counts the call although the services were not started, which is
    // why the matching Finalize succeeds too.
    EXPECT_EQ(probe.initializeCalls.load(), 0);
    EXPECT_EQ(binding.GetConfiguration(2048, WSTR("x"), nullptr), nullptr);
    EXPECT_EQ(binding.Finalize(), S_OK);
    // The count is back at zero, so this is a first initialisation again. After a complete load it
    // would load anew; here the attach count stays at 1.
    EXPECT_EQ(binding.Initialize(), S_OK);
    EXPECT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.servicesAttached.load(), 1) << "loaded once";
  }
  // Done after the inner scope has destroyed the binding, and needed before TearDown, which
  // expects neither library to be loaded.
  EXPECT_TRUE(FreeLeftOver("ovs.dll"));
}

// The count saturates at 1,000,000 outstanding initialisations; a count
// that reached the ceiling never comes down, and the services then stay
// initialised for the life of the binding's module.
TEST_F(ServicesBinding, CountAtTheCeilingNeverComesDown) {
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath", TestServicesFolder());
  {
    FreshBinding binding;
    // Just below the ceiling the count comes down to zero.
    for (int i = 0; i < 999999; ++i) ASSERT_EQ(binding.Initialize(), S_OK);
    // 999,999 initialisations less 999,998 finalisations leave 1, so the library has not been
    // finalised yet. The single call below takes the count to 0 and does it. ASSERT ends the test
    // at the first failure instead of reporting it up to a million times.
    for (int i = 0; i < 999998; ++i) ASSERT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.finalizeCalls.load(), 0);
    EXPECT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.finalizeCalls.load(), 1);
    EXPECT_EQ(probe.servicesDetached.load(), 1);

    // One more than the ceiling, then as many finalisations and more.
    for (int i = 0; i < 1000001; ++i) ASSERT_EQ(binding.Initialize(), S_OK);
    // Of all these calls only the first reached the library, as its second initialisation after
    // the one of the round before.
    EXPECT_EQ(probe.initializeCalls.load(), 2);
    // Four more finalisations than initialisations, and all return S_OK. A count that came down
    // would have reached zero and answered E_FAIL for the surplus.
    for (int i = 0; i < 1000005; ++i) ASSERT_EQ(binding.Finalize(), S_OK);
    EXPECT_EQ(probe.finalizeCalls.load(), 1) << "never finalised again";
    EXPECT_EQ(probe.servicesDetached.load(), 1) << "never unloaded";
  }
  // Both libraries are still loaded, although the binding is gone. Left that way they would fail
  // TearDown and be found by name in later tests.
  EXPECT_TRUE(FreeLeftOver("ovs.dll"));
  EXPECT_TRUE(FreeLeftOver("ovsutils.dll"));
}

}  // namespace
