// The services binding in a library of its own, so that each test can load
// it afresh: its state and its critical section live as long as the loaded
// module.
#include <windows.h>

#include "services/ConfigServices.h"

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT HRESULT BindingInitialize() { return ConfigServices_Initialize(); }

extern "C" PROBE_EXPORT IUnknown* BindingGetConfiguration(uint32_t flags, const WCHAR* text,
                                                          HRESULT* status) {
  return ConfigServices_GetConfiguration(flags, text, status);
}

extern "C" PROBE_EXPORT HRESULT BindingFinalize() { return ConfigServices_Finalize(); }
