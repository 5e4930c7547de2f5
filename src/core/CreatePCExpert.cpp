// The module's one export.
#include <windows.h>

#include "core/ComObject.h"
#include "core/cGpibExpert.h"
#include "host/ExpertInterfaces.h"

#if defined(_WIN32)
// Exported by name through the module's .def file.
#define KS_MODULE_EXPORT
#else
#define KS_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// Nothing may be thrown out of a plain C export: the host has no handler
// for it. A failed creation is answered as a status with a null expert.
extern "C" KS_MODULE_EXPORT HRESULT __cdecl CreatePCExpert(IpcExpert3** out) {
  if (!out) return E_POINTER;
  CKSComObject<cGpibExpert>* expert = nullptr;
  const HRESULT status = CreateObject<cGpibExpert>(&expert);
  if (FAILED(status) || !expert) {
    *out = nullptr;
    return FAILED(status) ? status : E_OUTOFMEMORY;
  }
  expert->AddRef();
  *out = expert;
  return S_OK;
}
