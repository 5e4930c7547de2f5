/*
 * Loads a provider module and registers its expert, with the surroundings the module needs set up
 * first. The constructor runs in a fixed order: language, services, temporary folder, library,
 * then Register, which makes an expert with its own registrar and provider host. SpareExpert goes
 * through Register again with the language kept from the first time. The data identifier, name and
 * version are read from what the first expert registered with its provider host.
 */
#include "ModuleSession.h"

#include <cstdlib>

#include "Language.h"
#include "SystemPlaces.h"
#include "StatusText.h"
#include "Workspace.h"
#include "host/Identifiers.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Process.h"
#include "hostkit/Statuses.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

uint32_t LanguageOf(const std::string& lang) {
  if (lang.empty()) return EnvironmentLanguage();
  const std::optional<uint32_t> parsed = ParseLanguageOption(lang);
  if (!parsed)
    hostkit::Fail(E_INVALIDARG,
                  "--lang " + lang + ": not one of the provider's languages (" + kLanguages + ")");
  return *parsed;
}

}  // namespace

ModuleSession::ModuleSession(const std::string& modulePathOption, const std::string& lang,
                             Workspace& workspace, bool copying) {
  // Worked out first, so that a bad --lang fails before services are registered or a library is
  // loaded.
  const uint32_t language = LanguageOf(lang);
  const std::string folder = hostkit::ProgramFolder();
  if (copying) services_.Ensure(folder + "ovs" + hostkit::PathSeparator(), workspace);

  // Must come before the load, so that code the library runs while loading already sees the
  // private folder.
  temporary_ = std::make_unique<TemporaryFolderSetting>(workspace.Path());

  path_ = modulePathOption.empty() ? folder + "ksGPIBpc.pce" : modulePathOption;
  const std::string& modulePath = path_;
  if (!hostkit::PathExists(modulePath))
    hostkit::Fail(hostkit::kFileNotFound, modulePath + ": no such module");
  // Its own folder is searched for the libraries it imports.
  module_.reset(LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module_)
    hostkit::Fail(E_FAIL, modulePath + ": cannot load the module (error " +
                              std::to_string(GetLastError()) + ")");
  language_ = language;
  Registered first = Register(language);
  expert_ = std::move(first.expert);
  registrar_ = std::move(first.registrar);
  provider_ = std::move(first.provider);
}

// Needs module_ to be loaded. On a failure the objects in `made` are let go as the exception
// leaves this method, while the library that holds their code is still loaded.
ModuleSession::Registered ModuleSession::Register(uint32_t language) const {
  const auto create = reinterpret_cast<CreatePCExpertFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "CreatePCExpert")));
  if (!create) hostkit::Fail(E_FAIL, path_ + ": not a provider module (no CreatePCExpert)");
  Registered made;
  HRESULT status = create(made.expert.put());
  // A success that hands back no expert counts as a failure too and is reported as E_POINTER.
  if (FAILED(status) || !made.expert) {
    made.expert.Reset();
    status = FAILED(status) ? status : E_POINTER;
    hostkit::Fail(status, path_ + ": CreatePCExpert failed: " + StatusInWords(status));
  }
  made.registrar = hostkit::Held<Registrar>::Attach(Registrar::Create());
  made.provider = hostkit::Held<ProviderHost>::Attach(ProviderHost::Create());
  status = made.expert->Register(made.registrar.get(), language, made.provider.get());
  if (FAILED(status)) hostkit::Fail(status, path_ + ": Register failed: " + StatusInWords(status));
  return made;
}

IpcExpert3* ModuleSession::SpareExpert() {
  // Growing the vector moves the holders and not the experts, so pointers handed out earlier stay
  // good.
  spares_.push_back(Register(language_));
  return spares_.back().expert.get();
}

ModuleSession::TemporaryFolderSetting::TemporaryFolderSetting(const std::string& folder) {
  for (const std::string& name : hostkit::TemporaryFolderSettings()) {
    const char* value = std::getenv(name.c_str());
    // The value is copied before SetSetting, which may invalidate the pointer getenv gave. `had`
    // tells a setting that was not there from one that was set to an empty text.
    saved_.push_back(Saved{name, value != nullptr, value ? value : ""});
    hostkit::SetSetting(name, folder.c_str());
  }
}

ModuleSession::TemporaryFolderSetting::~TemporaryFolderSetting() {
  for (const Saved& setting : saved_)
    hostkit::SetSetting(setting.name, setting.had ? setting.value.c_str() : nullptr);
}

GUID ModuleSession::DataId() const {
  // Only the first registered provider counts; with none, the known identifier stands in.
  if (provider_ && !provider_->providers.empty()) return provider_->providers.front().dataId;
  return kProviderDataId;
}

std::string ModuleSession::ProviderName() const {
  if (!provider_ || provider_->providers.empty()) return std::string();
  return Utf8FromWide(provider_->providers.front().name);
}

std::string ModuleSession::ProviderVersion() const {
  if (!provider_ || provider_->providers.empty()) return std::string();
  return Utf8FromWide(provider_->providers.front().version);
}

}  // namespace orvale
