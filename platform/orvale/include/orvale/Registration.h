// The host's objects that the expert's Register calls: the registrar, which
// learns the portable-configuration extension and the item class, and the
// provider host object, which learns the provider's data identifier, name,
// icon and version (and, through the naming interface it also answers, the
// provider's lower-case name). Each records what it was told; the texts
// passed in stay the caller's and are copied.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/RegistrationInterfaces.h"

namespace orvale {

class Registrar : public IpcRegistrar {
 public:
  // A new registrar with one reference for the caller.
  static Registrar* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE RegisterExtension(const WCHAR* extension, int32_t, int32_t,
                                              int32_t) override;
  HRESULT STDMETHODCALLTYPE Reserved4() override;
  HRESULT STDMETHODCALLTYPE Reserved5() override;
  HRESULT STDMETHODCALLTYPE RegisterItemClass(GUID itemClass) override;

  std::vector<std::basic_string<WCHAR>> extensions;
  std::vector<GUID> itemClasses;

 private:
  Registrar();
  virtual ~Registrar();
  std::atomic<ULONG> references_{1};
};

class ProviderHost : public IpcProviderHost, public IpcProviderNaming {
 public:
  struct Provider {
    GUID dataId{};
    GUID providerId{};
    std::basic_string<WCHAR> name;
    HICON icon = nullptr;  // the module's shared icon; never destroyed here
    std::basic_string<WCHAR> version;
  };

  static ProviderHost* Create();

  // IUnknown, the provider host interface and IpcProviderNaming.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE RegisterProvider(GUID dataId, GUID providerId, const WCHAR* name,
                                             HICON icon, const WCHAR* version) override;
  HRESULT STDMETHODCALLTYPE Reserved3() override;
  HRESULT STDMETHODCALLTYPE Reserved4() override;
  HRESULT STDMETHODCALLTYPE Reserved5() override;
  HRESULT STDMETHODCALLTYPE Reserved6() override;
  HRESULT STDMETHODCALLTYPE Reserved7() override;
  HRESULT STDMETHODCALLTYPE Reserved8() override;
  HRESULT STDMETHODCALLTYPE SetLowerCaseName(const WCHAR* name) override;

  std::vector<Provider> providers;
  std::basic_string<WCHAR> lowerCaseName;

 private:
  ProviderHost();
  virtual ~ProviderHost();
  std::atomic<ULONG> references_{1};
};

}  // namespace orvale
