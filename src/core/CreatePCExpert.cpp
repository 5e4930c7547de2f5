// The module's one export.
#include <windows.h>

#include "core/ComObject.h"
#include "core/cGpibExpert.h"
#include "host/ExpertInterfaces.h"
#include "support/Status.h"

#if defined(_WIN32)
// Exported by name through the module's .def file.
#define KS_MODULE_EXPORT
#else
#define KS_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KS_MODULE_EXPORT HRESULT __cdecl CreatePCExpert(IpcExpert3** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // No exception may leave a plain C export: a failed creation answers its status.
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    const InterfaceHolder<CKSComObject<cGpibExpert>> expert = MakeHeld<cGpibExpert>();
    *out = HandOut<IpcExpert3>(expert, IID_IpcExpert3);
    return S_OK;
  });
}
