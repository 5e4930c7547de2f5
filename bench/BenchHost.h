// The host's side of the benchmarks, as small as a host can be: the module
// loaded by its full path, its expert created and registered with
// registration objects that take what they are told and keep nothing.
#pragma once

#include <windows.h>

#include <string>

#include "host/ExpertInterfaces.h"
#include "host/RegistrationInterfaces.h"

namespace ks::bench {

// The folder of this executable, with its trailing separator.
std::string ExecutableFolder();

class BenchHost {
 public:
  // Loads the module at `path`; `ok()` tells whether it loaded, answered
  // an expert and registered it (English).
  explicit BenchHost(const std::string& path);
  ~BenchHost();
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  bool ok() const { return registered_; }
  // No reference for the caller.
  IpcExpert3* Expert() const { return expert_; }

 private:
  HMODULE module_ = nullptr;
  IpcExpert3* expert_ = nullptr;
  bool registered_ = false;
};

}  // namespace ks::bench
