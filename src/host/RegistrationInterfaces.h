// The host's objects that the expert calls when it registers the provider.
// The module calls them and never implements them; only the numbered slots
// below are called, the others are declared so that those land right.
#pragma once

#include <windows.h>

#include <cstdint>

// The registrar: the first argument of the expert's Register.
struct IpcRegistrar : IUnknown {
  // Slot 3: announces the portable-configuration file extension that the
  // provider serves ("kce"). The text stays the caller's.
  virtual HRESULT STDMETHODCALLTYPE RegisterExtension(const WCHAR* extension, int32_t, int32_t,
                                                      int32_t) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  // Slot 6: announces the item class that the provider handles.
  virtual HRESULT STDMETHODCALLTYPE RegisterItemClass(GUID itemClass) = 0;
};

// The provider host object: the third argument of the expert's Register.
struct IpcProviderHost : IUnknown {
  // Slot 3: registers the provider. The texts stay the caller's; the icon
  // is a shared icon of the module.
  virtual HRESULT STDMETHODCALLTYPE RegisterProvider(GUID dataId, GUID providerId,
                                                     const WCHAR* name, HICON icon,
                                                     const WCHAR* version) = 0;
};

// {30E097DE-5CC4-4FAA-9768-470BFF022FCE}
inline constexpr IID IID_IpcProviderNaming = {
    0x30E097DE, 0x5CC4, 0x4FAA, {0x97, 0x68, 0x47, 0x0B, 0xFF, 0x02, 0x2F, 0xCE}};

// What a provider host object may also answer: where it takes the
// provider's lower-case name.
struct IpcProviderNaming : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
  // Slot 9: the provider's lower-case name ("ks-488.2"). The text stays the
  // caller's.
  virtual HRESULT STDMETHODCALLTYPE SetLowerCaseName(const WCHAR* name) = 0;
};
