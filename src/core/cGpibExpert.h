// The expert: the module's object through which the host registers the
// provider and creates copiers.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/ComObjectRoot.h"
#include "core/InterfaceMap.h"
#include "host/ExpertInterfaces.h"

class cGpibExpert : public virtual CKSComObjectRootEx<CKSComMultiThreadModelNoCS>,
                    public IpcExpert3 {
 public:
  cGpibExpert() = default;
  // Frees a loaded language satellite. The satellite handle is module-wide,
  // so destroying any expert releases it.
  virtual ~cGpibExpert();

  HRESULT STDMETHODCALLTYPE Register(IpcRegistrar* registrar, uint32_t languageId,
                                     IpcProviderHost* provider) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateCopier(IUnknown* source, uint32_t options, IpcCopier3** out,
                                         void** reserved) noexcept override;

  static const InterfaceMapEntry* GetInterfaceMap();

  // The language identifier last given to Register; 0 at construction.
  uint32_t languageId = 0;
};
