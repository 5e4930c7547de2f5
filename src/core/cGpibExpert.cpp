#include "cGpibExpert.h"

#include <cstdio>

#include "copier/cGpibCopier.h"
#include "core/ComObject.h"
#include "core/InterfaceHolder.h"
#include "core/ModuleHandles.h"
#include "core/ModuleResources.h"
#include "core/SatelliteModule.h"
#include "host/Identifiers.h"
#include "support/Status.h"
#include "support/WideText.h"

namespace {

constexpr unsigned kVersionMajor = 2;
constexpr unsigned kVersionMinor = 7;
constexpr unsigned kVersionBuild = 3;

// "%u.%u.%u" of the provider version, as wide text.
void FormatVersion(WCHAR (&out)[32]) {
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%u.%u.%u", kVersionMajor, kVersionMinor, kVersionBuild);
  ks::tvk::WidenAscii(narrow, out);
}

}  // namespace

cGpibExpert::~cGpibExpert() {
  if (resourceModule && resourceModule != moduleHandle) {
    FreeLibrary(resourceModule);
    resourceModule = nullptr;
  }
}

HRESULT STDMETHODCALLTYPE cGpibExpert::Register(IpcRegistrar* registrar, uint32_t language,
                                                IpcProviderHost* provider) noexcept {
  // Nothing can be registered through a null host object: refused, not answered S_OK.
  if (!registrar || !provider) return E_INVALIDARG;
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    languageId = language;
    resourceModule = LoadResourceModule(moduleHandle, language);

    // The statuses of the host's calls are not examined.
    registrar->RegisterExtension(WSTR("kce"), 0, 0, 0);
    registrar->RegisterItemClass(kGpibInterfaceClassId);

    WCHAR version[32];
    FormatVersion(version);
    const HICON icon = LoadProviderIcon();
    provider->RegisterProvider(kProviderDataId, kProviderId, WSTR("KS-488.2"), icon, version);

    InterfaceHolder<IpcProviderNaming> naming;
    naming.QueryFrom(IID_IpcProviderNaming, provider);
    if (naming) naming->SetLowerCaseName(WSTR("ks-488.2"));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE cGpibExpert::CreateCopier(IUnknown* source, uint32_t options,
                                                    IpcCopier3** out, void** reserved) noexcept {
  if (reserved) *reserved = nullptr;
  if (!out) return E_POINTER;
  *out = nullptr;
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    // A copier that cannot be made is answered as its status (E_OUTOFMEMORY).
    const InterfaceHolder<CKSComObject<cGpibCopier>> copier = MakeHeld<cGpibCopier>();
    const HRESULT status = copier->Init(source, options);
    if (FAILED(status)) {
      // The host never gets this copier to close: what Init initialised is
      // finished here, as the copier goes.
      copier->FinishServices();
      return status;
    }
    *out = HandOut<IpcCopier3>(copier, IID_IpcCopier3);
    return status;
  });
}

const InterfaceMapEntry* cGpibExpert::GetInterfaceMap() {
  static const InterfaceMapEntry map[] = {
      OffsetEntry(IID_IpcExpert3, InterfaceOffset<IpcExpert3, cGpibExpert>()),
      EndEntry(),
  };
  return map;
}
