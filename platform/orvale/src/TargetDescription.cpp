/*
 * Describes a target to the host as a kind and up to three optional texts, which the factory that
 * makes the object chooses. Every getter follows one order: refuse a null out pointer, clear it,
 * pass detail::Enter, which may end the call with its own status, and only then hand out the
 * value. Texts leave as new BSTRs that the caller frees, and the last Release deletes the object.
 */
#include "orvale/TargetDescription.h"

#include <cstring>

#include "CallGate.h"

namespace orvale {

namespace {

// A new counted copy of `text` into `*out`; null for no text.
HRESULT HandOut(const TargetDescription::Text& text, BSTR* out) {
  // Success without writing `*out`, so a caller must have set it to null before. A text that is
  // present but empty still gives a non-null BSTR of length zero.
  if (!text) return S_OK;
  *out = SysAllocString(text->c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

TargetDescription* TargetDescription::ForSystem(Text name, Text configurationText) {
  return new TargetDescription(kDescribedSystem, std::move(name), std::nullopt,
                               std::move(configurationText));
}

TargetDescription* TargetDescription::ForFile(Text path) {
  return new TargetDescription(kDescribedFile, std::nullopt, std::move(path), std::nullopt);
}

TargetDescription* TargetDescription::ForFile(const char* path) {
  if (!path) return ForFile(Text());
  // The length -1 makes the count include the terminator: "abc" gives 4 units, and the resize
  // below cuts the string back to 3. A failed conversion gives 0 and ends as an empty text, not as
  // an absent one.
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::basic_string<WCHAR> wide(units > 0 ? static_cast<size_t>(units) : 1, WCHAR(0));
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], units);
  wide.resize(units > 0 ? static_cast<size_t>(units) - 1 : 0);
  return ForFile(Text(std::move(wide)));
}

TargetDescription* TargetDescription::OfKind(int32_t kind) {
  return new TargetDescription(kind, std::nullopt, std::nullopt, std::nullopt);
}

TargetDescription::TargetDescription(int32_t kind, Text name, Text path, Text configurationText)
    : kind_(kind),
      name_(std::move(name)),
      path_(std::move(path)),
      configurationText_(std::move(configurationText)) {
  detail::CountObject(+1);
}

TargetDescription::~TargetDescription() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE TargetDescription::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (detail::SameGuid(iid, IID_IUnknown) || detail::SameGuid(iid, IID_IOvsTargetDescription)) {
    *out = static_cast<IOvsTargetDescription*>(this);
    // The pointer handed out carries a reference of its own, which the caller releases.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TargetDescription::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE TargetDescription::Release() {
  // Kept in a local because the member is gone once the object deletes itself.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE TargetDescription::GetKind(int32_t* kind) {
  if (!kind) return E_POINTER;
  *kind = 0;
  if (auto failed = detail::Enter(HostCall::GetKind)) return *failed;
  *kind = kind_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TargetDescription::GetSystemName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (auto failed = detail::Enter(HostCall::GetSystemName)) return *failed;
  return HandOut(name_, name);
}

HRESULT STDMETHODCALLTYPE TargetDescription::GetFilePath(BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (auto failed = detail::Enter(HostCall::GetFilePath)) return *failed;
  return HandOut(path_, path);
}

HRESULT STDMETHODCALLTYPE TargetDescription::GetConfigurationText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (auto failed = detail::Enter(HostCall::GetConfigurationText)) return *failed;
  return HandOut(configurationText_, text);
}

}  // namespace orvale
