#include "ConfigServices.h"

#include <cstring>

#include "host/ServicesEntryPoints.h"
#include "services/ServicesLibraryPath.h"
#include "support/Handles.h"
#include "support/WideText.h"

namespace {

// Outstanding initialisations never count beyond this.
constexpr uint32_t kInitCeiling = 1000000;

// The process-wide critical section: created by static initialisation when
// the module is loaded, deleted when it is unloaded. The same thread may
// enter it again.
class ServicesSection {
 public:
  ServicesSection() { InitializeCriticalSection(&section_); }
  ~ServicesSection() { DeleteCriticalSection(&section_); }
  ServicesSection(const ServicesSection&) = delete;
  ServicesSection& operator=(const ServicesSection&) = delete;

  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

ServicesSection servicesSection;

// Holds the section for a scope, also when an exception passes.
class SectionGuard {
 public:
  SectionGuard() { servicesSection.Enter(); }
  ~SectionGuard() { servicesSection.Leave(); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
};

// What is read and loaded; every field is read and written under the
// section.
struct LoadState {
  bool registryRead;
  // The folder of the libraries, from the registry; ends with a separator.
  WCHAR folder[kServicesPathSize];
  bool loadAttempted;
  // Users of the loaded libraries.
  int32_t loadCount;
  HMODULE servicesLibrary;
  HMODULE utilityLibrary;
  OvsGetConfigurationFn getConfiguration;
  OvsGetConfigurationExFn getConfigurationEx;
  OvsInitializeFn initialize;
  OvsFinalizeFn finalize;
  OvsU32ToStringFn u32ToString;
  OvsGuidFromStringFn guidFromString;
  OvsGuidToStringFn guidToString;
  OvsFreeFn free;
};

// The initialisation of the services, under the section.
struct Binding {
  bool initialised;
  // Outstanding initialisations, at most kInitCeiling.
  uint32_t initCount;
};

LoadState loaded{};
Binding binding{};

const WCHAR kInstallationKey[] = WSTR("Software\\Kestrune\\Orvale");

// Reads the string value `name` into `out`. The value is read into a zeroed
// buffer and terminated at the length the registry answered. False, with
// `out` untouched, when the value is missing, is not a string or leaves no
// room for the terminator.
bool ReadFolderValue(HKEY key, const WCHAR* name, WCHAR (&out)[kServicesPathSize]) {
  WCHAR buffer[kServicesPathSize] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  size_t units = size / sizeof(WCHAR);
  if (units == kServicesPathSize) {
    if (buffer[units - 1] != 0) return false;
    --units;
  }
  buffer[units] = 0;
  std::memcpy(out, buffer, sizeof buffer);
  return true;
}

template <typename Fn>
Fn Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void ConfigServices_ReadRegistry() {
  SectionGuard guard;
  if (loaded.registryRead) return;
  loaded.registryRead = true;
  ks::tvk::RegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return;
  // The services' own folder, else the host's.
  WCHAR servicesFolder[kServicesPathSize] = {};
  WCHAR hostFolder[kServicesPathSize] = {};
  if (!ReadFolderValue(key.get(), WSTR("SelfRegisteredOvsPath"), servicesFolder))
    ReadFolderValue(key.get(), WSTR("CurrentOvsPath"), servicesFolder);
  if (!ReadFolderValue(key.get(), WSTR("SelfRegisteredPath"), hostFolder))
    ReadFolderValue(key.get(), WSTR("CurrentPath"), hostFolder);
  std::memcpy(loaded.folder, servicesFolder[0] ? servicesFolder : hostFolder, sizeof loaded.folder);
}

void ConfigServices_EnsureLoaded() {
  SectionGuard guard;
  if (binding.initialised) return;
  if (loaded.loadAttempted) {
    ++loaded.loadCount;
    return;
  }
  loaded.loadAttempted = true;
  ConfigServices_ReadRegistry();
  if (!loaded.folder[0]) return;
  // A folder too long for either path loads nothing, as if the libraries
  // were missing.
  WCHAR servicesPath[kServicesPathSize];
  WCHAR utilityPath[kServicesPathSize];
  if (!ComposeServicesLibraryPath(loaded.folder, WSTR("ovs.dll"), servicesPath) ||
      !ComposeServicesLibraryPath(loaded.folder, WSTR("ovsutils.dll"), utilityPath))
    return;
  // Each library's own dependencies are searched in its folder.
  loaded.servicesLibrary = LoadLibraryExW(servicesPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  loaded.utilityLibrary = LoadLibraryExW(utilityPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // With one of them missing, what loaded stays loaded and, as loading is
  // not tried again, no entry point is ever resolved.
  if (!loaded.servicesLibrary || !loaded.utilityLibrary) return;
  loaded.getConfiguration =
      Resolve<OvsGetConfigurationFn>(loaded.servicesLibrary, "ovsGetConfiguration");
  loaded.getConfigurationEx =
      Resolve<OvsGetConfigurationExFn>(loaded.servicesLibrary, "ovsGetConfigurationEx");
  loaded.initialize = Resolve<OvsInitializeFn>(loaded.servicesLibrary, "ovsInitialize");
  loaded.finalize = Resolve<OvsFinalizeFn>(loaded.servicesLibrary, "ovsFinalize");
  loaded.u32ToString = Resolve<OvsU32ToStringFn>(loaded.utilityLibrary, "ovsU32ToString");
  loaded.guidFromString = Resolve<OvsGuidFromStringFn>(loaded.utilityLibrary, "ovsGuidFromString");
  loaded.guidToString = Resolve<OvsGuidToStringFn>(loaded.utilityLibrary, "ovsGuidToString");
  loaded.free = Resolve<OvsFreeFn>(loaded.utilityLibrary, "ovsFree");
  loaded.loadCount = 1;
}

void ConfigServices_Unload() {
  SectionGuard guard;
  if (--loaded.loadCount != 0) return;
  // The last user: back to unbound, so the next initialisation reads the
  // registry and loads the libraries anew.
  if (loaded.servicesLibrary) FreeLibrary(loaded.servicesLibrary);
  if (loaded.utilityLibrary) FreeLibrary(loaded.utilityLibrary);
  loaded = LoadState{};
}

}  // namespace

HRESULT ConfigServices_Initialize() {
  SectionGuard guard;
  if (binding.initialised) {
    if (++binding.initCount > kInitCeiling) binding.initCount = kInitCeiling;
    return S_OK;
  }
  ConfigServices_EnsureLoaded();
  HRESULT result = S_OK;
  if (loaded.initialize) result = loaded.initialize(0);
  if (FAILED(result)) {
    // Nobody finalises a failed initialisation: the load it took is given back now.
    ConfigServices_Unload();
    return result;
  }
  binding.initialised = true;
  binding.initCount = 1;
  return result;
}

IUnknown* ConfigServices_GetConfiguration(uint32_t flags, const WCHAR* text, HRESULT* status) {
  OvsGetConfigurationFn getConfiguration;
  {
    SectionGuard guard;
    ConfigServices_EnsureLoaded();
    getConfiguration = loaded.getConfiguration;
  }
  if (!getConfiguration) return nullptr;
  // The library is called outside the section.
  void* configuration = nullptr;
  const HRESULT result = getConfiguration(text, flags, &configuration);
  if (status) *status = (!configuration && SUCCEEDED(result)) ? E_FAIL : result;
  return static_cast<IUnknown*>(configuration);
}

HRESULT ConfigServices_Finalize() {
  SectionGuard guard;
  if (!binding.initialised) return E_FAIL;
  --binding.initCount;
  if (binding.initCount == 0) {
    HRESULT result = S_OK;
    if (loaded.finalize) result = loaded.finalize();
    ConfigServices_Unload();
    binding.initialised = false;
    return result;
  }
  // A count that has reached the ceiling stays there.
  if (binding.initCount >= kInitCeiling - 1) binding.initCount = kInitCeiling;
  return S_OK;
}
