// The services binding as a freshly loaded module has it (servicesprobe.dll),
// with the registry values that point it at the test services libraries.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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
 public:
  typedef HRESULT (*InitializeFn)();
  typedef IUnknown* (*GetConfigurationFn)(uint32_t, const WCHAR*, HRESULT*);
  typedef HRESULT (*FinalizeFn)();

  FreshBinding() {
    OvsProbeReset();
    EXPECT_EQ(GetModuleHandleA("servicesprobe.dll"), nullptr) << "an earlier copy is loaded";
    module_ = LoadLibraryExA((ExecutableFolder() + "servicesprobe.dll").c_str(), nullptr, 0);
    EXPECT_NE(module_, nullptr);
    Initialize = Resolve<InitializeFn>("BindingInitialize");
    GetConfiguration = Resolve<GetConfigurationFn>("BindingGetConfiguration");
    Finalize = Resolve<FinalizeFn>("BindingFinalize");
  }
  ~FreshBinding() {
    if (module_) FreeLibrary(module_);
  }
  FreshBinding(const FreshBinding&) = delete;
  FreshBinding& operator=(const FreshBinding&) = delete;

  InitializeFn Initialize = nullptr;
  GetConfigurationFn GetConfiguration = nullptr;
  FinalizeFn Finalize = nullptr;

 private:
  template <typename Fn>
  Fn Resolve(const char* name) {
    Fn fn = module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                    : nullptr;
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  HMODULE module_ = nullptr;
};

}  // namespace ks::testing
