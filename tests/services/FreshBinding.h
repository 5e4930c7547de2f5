// The services binding as a freshly loaded module has it (servicesprobe.dll),
// with the registry values that point it at the test services libraries.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FreshModule.h"
#include "OvsProbe.h"
#include "TestFolders.h"
#include "TestRegistry.h"

namespace ks::testing {

constexpr char kInstallationKey[] = "Software\\Kestrune\\Orvale";

// The folder of the test services libraries, with its trailing separator.
inline std::string TestServicesFolder(const char* name = "testovs") {
  return ExecutableFolder() + name + PathSeparator();
}

class FreshBinding {
  FreshModule module_{"servicesprobe.dll"};

 public:
  // The test libraries' counts start at zero; loading the binding loads
  // none of them.
  FreshBinding() { OvsProbeReset(); }

  typedef HRESULT (*InitializeFn)();
  typedef IUnknown* (*GetConfigurationFn)(uint32_t, const WCHAR*, HRESULT*);
  typedef HRESULT (*FinalizeFn)();

  InitializeFn Initialize = module_.Resolve<InitializeFn>("BindingInitialize");
  GetConfigurationFn GetConfiguration =
      module_.Resolve<GetConfigurationFn>("BindingGetConfiguration");
  FinalizeFn Finalize = module_.Resolve<FinalizeFn>("BindingFinalize");
};

}  // namespace ks::testing
