// The plug-in module as a host has it once it is set up, in one line:
//
//   ks::testing::ModuleHost host;         // the built module, English
//   host.Expert()->CreateCopier(...);
//
// It loads the module by path, creates the expert with CreatePCExpert and
// registers it for one language with registration objects that record
// what the module tells them. The host holds the expert's one reference.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "PluginModule.h"
#include "RegistrationRecorder.h"
#include "host/ExpertInterfaces.h"

namespace ks::testing {

// The module built beside the test executable.
std::string BuiltModulePath();

constexpr uint32_t kEnglish = 1033;

class ModuleHost {
 public:
  explicit ModuleHost(uint32_t languageId = kEnglish,
                      const std::string& modulePath = BuiltModulePath());
  // Releases the expert if it is still held, then frees the module; the
  // host's reference must be the expert's last, and the registration
  // objects must have all their references back.
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // The registered expert (null when it could not be created); no
  // reference for the caller.
  IpcExpert3* Expert() const { return expert_; }
  const PluginModule& Module() const { return module_; }

  // Releases the host's reference now; answers what Release answered.
  ULONG ReleaseExpert();

  // What the registration told the host's objects, in order.
  CallLog log;
  RecordingRegistrar registrar{log};
  RecordingNaming naming{log};
  RecordingProvider provider{log, &naming};

 private:
  PluginModule module_;
  IpcExpert3* expert_ = nullptr;
};

}  // namespace ks::testing
