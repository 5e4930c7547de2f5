// The module loaded the way a host loads it: by its full path (wide, so
// that a path longer than the narrow calls take still loads), then its one
// export.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestRegistry.h"
#include "host/ExpertInterfaces.h"

namespace ks::testing {

class PluginModule {
 public:
  explicit PluginModule(const std::string& path) : path_(path) {
    handle = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_NE(handle, nullptr) << path << ": error " << GetLastError();
    if (handle)
      create = reinterpret_cast<CreatePCExpertFn>(
          reinterpret_cast<void*>(GetProcAddress(handle, "CreatePCExpert")));
    EXPECT_NE(create, nullptr);
  }
  ~PluginModule() {
    if (handle) FreeLibrary(handle);
  }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // A new expert with the host's reference, or null.
  IpcExpert3* NewExpert() const {
    IpcExpert3* expert = nullptr;
    if (!create || FAILED(create(&expert))) return nullptr;
    return expert;
  }

  // The provider's icon as the module itself answers it.
  HICON OwnIcon() const { return LoadIconA(handle, MAKEINTRESOURCEA(146)); }

  HMODULE handle = nullptr;
  CreatePCExpertFn create = nullptr;

 private:
  std::string path_;
};

// Whether a module of that file name is loaded in the process.
inline bool IsLoaded(const char* fileName) { return GetModuleHandleA(fileName) != nullptr; }

// The full path of a loaded module, or empty.
inline std::string LoadedPath(const char* fileName) {
  HMODULE module = GetModuleHandleA(fileName);
  if (!module) return std::string();
  char path[1024] = {};
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}

}  // namespace ks::testing
