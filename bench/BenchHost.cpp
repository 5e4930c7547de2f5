/*
 * Loads a module, obtains its expert and registers it, leaving it ready for the benchmarks. The
 * constructor goes from library to factory function to `Register` and stops at the first failure,
 * so `registered_` is true only after all three. The two registration objects are process-wide
 * statics, so a pointer the expert keeps to them stays valid.
 */
#include "BenchHost.h"

#include <string>

namespace ks::bench {
namespace {

// The registration objects live as long as the process; their counts are
// not kept.
template <typename I>
class Static : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class Registrar : public Static<IpcRegistrar> {
 public:
  HRESULT STDMETHODCALLTYPE RegisterExtension(const WCHAR*, int32_t, int32_t, int32_t) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterItemClass(GUID) override { return S_OK; }
};

class Provider : public Static<IpcProviderHost> {
 public:
  HRESULT STDMETHODCALLTYPE RegisterProvider(GUID, GUID, const WCHAR*, HICON,
                                             const WCHAR*) override {
    return S_OK;
  }
};

Registrar registrar;
Provider provider;

// The lengths are passed explicitly, so no terminator is counted; empty text gives 0 units and
// skips the second call.
std::basic_string<WCHAR> Widen(const std::string& text) {
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::basic_string<WCHAR> wide(static_cast<size_t>(units), 0);
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
  return wide;
}

}  // namespace

// When no separator is found, npos + 1 wraps to 0 and the result is empty.
std::string ExecutableFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string file(path, length);
#if defined(_WIN32)
  return file.substr(0, file.find_last_of("\\/") + 1);
#else
  return file.substr(0, file.rfind('/') + 1);
#endif
}

BenchHost::BenchHost(const std::string& path) {
  module_ = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) return;
  const CreatePCExpertFn create = reinterpret_cast<CreatePCExpertFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "CreatePCExpert")));
  if (!create || FAILED(create(&expert_)) || !expert_) return;
  registered_ = SUCCEEDED(expert_->Register(&registrar, 1033, &provider));
}

// The expert's code lives in the module, so it must be released before the library is freed.
BenchHost::~BenchHost() {
  if (expert_) expert_->Release();
  if (module_) FreeLibrary(module_);
}

}  // namespace ks::bench
