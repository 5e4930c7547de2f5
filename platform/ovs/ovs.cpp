// ovs.dll: the host's configuration services. ovsGetConfiguration opens the
// store that the configuration text names (a store file path, or
// "memory:NAME" for an in-memory store registered in this process) and
// hands out its configuration object with one reference for the caller.
// The flags and the reserved argument are not examined; initialisation is
// counted but is not needed before asking for a configuration.
#include <windows.h>

#include <atomic>
#include <new>
#include <type_traits>

#include "host/ServicesEntryPoints.h"
#include "ovs/NamedStores.h"

#if defined(_WIN32)
#define OVS_EXPORT __declspec(dllexport)
#else
#define OVS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::atomic<long> initialisations{0};

}  // namespace

extern "C" {

OVS_EXPORT HRESULT STDAPICALLTYPE ovsInitialize(int /*reserved*/) {
  ++initialisations;
  return S_OK;
}

// E_UNEXPECTED when there is no initialisation to finalise.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsFinalize() {
  long count = initialisations.load();
  while (count > 0)
    if (initialisations.compare_exchange_weak(count, count - 1)) return S_OK;
  return E_UNEXPECTED;
}

// On failure `*configuration` is null and ovs::LastErrorMessage() of the
// store library says what went wrong.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGetConfiguration(const WCHAR* text, unsigned /*flags*/,
                                                      void** configuration) {
  if (!configuration) return E_POINTER;
  *configuration = nullptr;
  try {
    ovs::Store store;
    const HRESULT status = ovs::OpenStore(text, &store);
    if (FAILED(status)) return status;
    *configuration = store.NewConfiguration();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

OVS_EXPORT HRESULT STDAPICALLTYPE ovsGetConfigurationEx(const WCHAR* text, unsigned flags,
                                                        void* /*reserved*/, void** configuration) {
  return ovsGetConfiguration(text, flags, configuration);
}

}  // extern "C"

// The entry points have the forms the module resolves them as.
static_assert(std::is_same_v<decltype(&ovsInitialize), OvsInitializeFn>);
static_assert(std::is_same_v<decltype(&ovsFinalize), OvsFinalizeFn>);
static_assert(std::is_same_v<decltype(&ovsGetConfiguration), OvsGetConfigurationFn>);
static_assert(std::is_same_v<decltype(&ovsGetConfigurationEx), OvsGetConfigurationExFn>);
