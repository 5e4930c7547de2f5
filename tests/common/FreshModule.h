// A test library loaded afresh from the test executable's folder, for tests
// of state that lives as long as a loaded module: it must not be loaded
// before (else its state would not start new) and must be unloaded again
// at the end; either failing is a test failure.
#pragma once

#include <windows.h>

#include <string>

namespace ks::testing {

class FreshModule {
 public:
  // Loads `fileName` (for example "policyprobe.dll") from the executable's
  // folder.
  explicit FreshModule(const std::string& fileName);
  // Frees the library and checks that it is gone.
  ~FreshModule();
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;

  // The exported function `name` as `Fn`; null, and a test failure, when
  // the library was not loaded or does not export it.
  template <typename Fn>
  Fn Resolve(const char* name) const {
    return reinterpret_cast<Fn>(ResolveAddress(name));
  }

  HMODULE Handle() const { return module_; }

 private:
  void* ResolveAddress(const char* name) const;

  std::string fileName_;
  HMODULE module_ = nullptr;
};

}  // namespace ks::testing
