#include "ModuleSession.h"

#include <cstring>

#include "StatusText.h"
#include "host/Identifiers.h"
#include "orvale/AtomicFile.h"
#include "orvale/TextConversion.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace orvale {

std::string ProgramFolder() {
  char path[4096] = {};
#if defined(_WIN32)
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  if (length == 0 || length >= sizeof path - 1) return std::string();
  std::string full(path, length);
  const size_t cut = full.find_last_of("\\/");
#else
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  std::string full(path, static_cast<size_t>(length));
  const size_t cut = full.find_last_of('/');
#endif
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

ModuleSession::~ModuleSession() {
  if (expert_) expert_->Release();
  if (registrar_) registrar_->Release();
  if (provider_) provider_->Release();
  if (module_) FreeLibrary(module_);
}

HRESULT ModuleSession::Open(const std::string& modulePath, uint32_t language, std::string* error) {
  const std::string folder = ProgramFolder();
#if defined(_WIN32)
  const std::string services = folder + "ovs\\";
#else
  const std::string services = folder + "ovs/";
#endif
  HRESULT status = services_.Ensure(services, error);
  if (FAILED(status)) return status;

  if (!PathExists(modulePath)) {
    *error = modulePath + ": no such module";
    return kFileNotFound;
  }
  // Its own folder is searched for the libraries it imports.
  module_ = LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) {
    *error = modulePath + ": cannot load the module (error " + std::to_string(GetLastError()) + ")";
    return E_FAIL;
  }
  const auto create = reinterpret_cast<CreatePCExpertFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module_, "CreatePCExpert")));
  if (!create) {
    *error = modulePath + ": not a provider module (no CreatePCExpert)";
    return E_FAIL;
  }
  status = create(&expert_);
  if (FAILED(status) || !expert_) {
    *error = modulePath + ": CreatePCExpert failed: " + StatusInWords(FAILED(status) ? status : E_POINTER);
    expert_ = nullptr;
    return FAILED(status) ? status : E_POINTER;
  }
  registrar_ = Registrar::Create();
  provider_ = ProviderHost::Create();
  status = expert_->Register(registrar_, language, provider_);
  if (FAILED(status)) {
    *error = modulePath + ": Register failed: " + StatusInWords(status);
    return status;
  }
  return S_OK;
}

GUID ModuleSession::DataId() const {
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
