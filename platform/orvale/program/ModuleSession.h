// A provider module as orvale has it loaded and registered: the library
// loaded by path, its expert from CreatePCExpert, registered for a language
// with orvale's registrar and provider host object, and the configuration
// services made findable for it first. While the session lives, the
// system's temporary folder of this process (TMP and TEMP on Windows,
// TMPDIR natively) is a private folder in the command's workspace, so that
// no other user can see, block or race the module's temporary files.
// Everything is given back in the reverse order when the session goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ServicesRegistration.h"
#include "host/ExpertInterfaces.h"
#include "hostkit/Held.h"
#include "orvale/Registration.h"

namespace orvale {

class Workspace;

class ModuleSession {
 public:
  // Loads `modulePath` ("" for ksGPIBpc.pce beside the program) and
  // registers its expert for the language `lang` ("" for the
  // environment's). Throws a Failure that says what went wrong. Without
  // `copying` (only to ask what it registers) the services need not be
  // findable.
  ModuleSession(const std::string& modulePath, const std::string& lang, Workspace& workspace,
                bool copying = true);
  // The module's path.
  const std::string& Path() const { return path_; }
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // No reference for the caller.
  IpcExpert3* Expert() const { return expert_.get(); }
  // One more expert of the module, registered as the first was, for a
  // copier that runs on a thread of its own while the first expert's runs
  // on this one (each object of the module is used by one thread at a
  // time). Made on the session's thread before either runs; it lives as
  // long as the session. No reference for the caller; throws a Failure.
  IpcExpert3* SpareExpert();
  // The data identifier the provider registered its streams under.
  GUID DataId() const;
  // The provider's name and version as it registered them ("" for none).
  std::string ProviderName() const;
  std::string ProviderVersion() const;

 private:
  // The temporary-folder settings of the process, pointed at a folder and
  // put back as they were when the object goes.
  class TemporaryFolderSetting {
   public:
    explicit TemporaryFolderSetting(const std::string& folder);
    ~TemporaryFolderSetting();
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

   private:
    struct Saved {
      std::string name;
      bool had;
      std::string value;
    };
    std::vector<Saved> saved_;
  };
  // An expert with the registrar and provider host it was registered with.
  struct Registered {
    hostkit::Held<IpcExpert3> expert;
    hostkit::Held<Registrar> registrar;
    hostkit::Held<ProviderHost> provider;
  };
  Registered Register(uint32_t language) const;

  struct FreeModule {
    void operator()(std::remove_pointer_t<HMODULE>* module) const { FreeLibrary(module); }
  };

  // Members go in the reverse order: the module's objects before the module,
  // the module before the settings it was loaded under.
  std::string path_;
  ServicesRegistration services_;
  std::unique_ptr<TemporaryFolderSetting> temporary_;
  std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> module_;
  uint32_t language_ = 0;
  hostkit::Held<IpcExpert3> expert_;
  hostkit::Held<Registrar> registrar_;
  hostkit::Held<ProviderHost> provider_;
  std::vector<Registered> spares_;
};

}  // namespace orvale
