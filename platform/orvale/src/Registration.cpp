/*
 * Two reference-counted COM objects that record what is registered with them, in lists and strings
 * that can be read afterwards. Registrar gathers extensions and item classes, ProviderHost gathers
 * providers and a lower-case name. The recording methods append or assign and return S_OK. Both
 * objects add themselves to the live-object count while they exist.
 */
#include "orvale/Registration.h"

#include "CallGate.h"

namespace orvale {

namespace {

// A null text becomes an empty string, as constructing a string from null is undefined. The copy
// lets the caller free its text after the call.
std::basic_string<WCHAR> Copy(const WCHAR* text) {
  return text ? std::basic_string<WCHAR>(text) : std::basic_string<WCHAR>();
}

}  // namespace

// Registrar

Registrar* Registrar::Create() { return new Registrar(); }
Registrar::Registrar() { detail::CountObject(+1); }
Registrar::~Registrar() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE Registrar::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (!detail::SameGuid(iid, IID_IUnknown)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The caller receives a reference of its own and must release it.
  AddRef();
  *out = static_cast<IUnknown*>(this);
  return S_OK;
}
ULONG STDMETHODCALLTYPE Registrar::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE Registrar::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// The three numbers are ignored. Repeated extensions are kept, in the order of the calls, and a
// null one is recorded as an empty entry.
HRESULT STDMETHODCALLTYPE Registrar::RegisterExtension(const WCHAR* extension, int32_t, int32_t,
                                                       int32_t) {
  extensions.push_back(Copy(extension));
  return S_OK;
}
// The reserved methods record nothing and report failure.
HRESULT STDMETHODCALLTYPE Registrar::Reserved4() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Registrar::Reserved5() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Registrar::RegisterItemClass(GUID itemClass) {
  itemClasses.push_back(itemClass);
  return S_OK;
}

// ProviderHost

ProviderHost* ProviderHost::Create() { return new ProviderHost(); }
ProviderHost::ProviderHost() { detail::CountObject(+1); }
ProviderHost::~ProviderHost() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE ProviderHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // The two interfaces are separate bases and can have different addresses, so each identifier
  // needs its own cast before the pointer becomes void. IUnknown is answered with the same base
  // each time, because COM compares that pointer to tell whether two interfaces belong to one
  // object.
  if (detail::SameGuid(iid, IID_IUnknown)) {
    *out = static_cast<IpcProviderHost*>(this);
  } else if (detail::SameGuid(iid, IID_IpcProviderNaming)) {
    *out = static_cast<IpcProviderNaming*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE ProviderHost::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE ProviderHost::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ProviderHost::RegisterProvider(GUID dataId, GUID providerId,
                                                         const WCHAR* name, HICON icon,
                                                         const WCHAR* version) {
  // The texts are copied, but the icon handle is kept as given.
  providers.push_back(Provider{dataId, providerId, Copy(name), icon, Copy(version)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved3() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved4() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved5() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved6() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved7() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::Reserved8() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ProviderHost::SetLowerCaseName(const WCHAR* name) {
  // The last call wins, and null empties the name.
  lowerCaseName = Copy(name);
  return S_OK;
}

}  // namespace orvale
