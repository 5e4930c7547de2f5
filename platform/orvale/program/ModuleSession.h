// A provider module as orvale has it loaded and registered: the library
// loaded by path, its expert from CreatePCExpert, registered for a language
// with orvale's registrar and provider host object, and the configuration
// services made findable for it first. Everything is given back in the
// reverse order when the session goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ServicesRegistration.h"
#include "host/ExpertInterfaces.h"
#include "orvale/Registration.h"

namespace orvale {

// The folder of the running program, with its trailing separator.
std::string ProgramFolder();

class ModuleSession {
 public:
  ModuleSession() = default;
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // Loads `modulePath` and registers its expert for `language`; the
  // services are those in the ovs folder beside the program. On failure
  // `error` says what went wrong.
  HRESULT Open(const std::string& modulePath, uint32_t language, std::string* error);

  // No reference for the caller.
  IpcExpert3* Expert() const { return expert_; }
  // The data identifier the provider registered its streams under.
  GUID DataId() const;
  // The provider's name and version as it registered them ("" for none).
  std::string ProviderName() const;
  std::string ProviderVersion() const;

 private:
  ServicesRegistration services_;
  HMODULE module_ = nullptr;
  IpcExpert3* expert_ = nullptr;
  Registrar* registrar_ = nullptr;
  ProviderHost* provider_ = nullptr;
};

}  // namespace orvale
