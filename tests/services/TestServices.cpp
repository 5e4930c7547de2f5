// A stand-in for the host's configuration services library "ovs.dll" that
// counts its loads and calls (in ovsprobe.dll) and answers as the test
// sets it. Its configuration object is a bare counted object.
#include <windows.h>

#include "OvsProbe.h"

#if defined(_WIN32)
#define OVS_EXPORT __declspec(dllexport)
#else
#define OVS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Counts itself in the probe: liveConfigurations goes up on construction and down on destruction,
// so a reference that is not released leaves the count above zero for a test to see.
class TestConfiguration : public IUnknown {
 public:
  TestConfiguration() { ++OvsProbe().liveConfigurations; }
  virtual ~TestConfiguration() { --OvsProbe().liveConfigurations; }

  // The out pointer is cleared before the interface check, so a refused request leaves null
  // behind. A granted one adds a reference that the caller has to release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because count_ is gone once the object has deleted itself,
    // and the return value is still needed.
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  // Starts at one, the reference that ovsGetConfiguration hands to its caller without a further
  // AddRef.
  std::atomic<long> count_{1};
};

void Attached(bool attached) {
  if (attached)
    ++OvsProbe().servicesAttached;
  else
    ++OvsProbe().servicesDetached;
}

}  // namespace

extern "C" {

OVS_EXPORT HRESULT STDAPICALLTYPE ovsInitialize(int reserved) {
  OvsProbeState& probe = OvsProbe();
  ++probe.initializeCalls;
  {
    // The lock covers just the recorded argument and is released before the status is read.
    std::lock_guard<std::mutex> lock(probe.requestMutex);
    probe.lastInitializeArgument = reserved;
  }
  return probe.initializeStatus.load();
}

OVS_EXPORT HRESULT STDAPICALLTYPE ovsFinalize() {
  ++OvsProbe().finalizeCalls;
  return OvsProbe().finalizeStatus.load();
}

// Object and status are independent settings: a test can pair a failing status with an object, or
// S_OK with null.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGetConfiguration(const WCHAR* text, unsigned flags,
                                                      void** configuration) {
  OvsProbeState& probe = OvsProbe();
  ++probe.getConfigurationCalls;
  {
    std::lock_guard<std::mutex> lock(probe.requestMutex);
    // A string cannot be built from a null pointer, so null is recorded as empty text; lastText
    // does not tell the two apart.
    probe.lastText = text ? text : std::basic_string<WCHAR>();
    probe.lastFlags = flags;
  }
  *configuration = probe.givesConfiguration ? new TestConfiguration : nullptr;
  return probe.configurationStatus.load();
}

// Forwards to the plain entry point, so a call through either name adds one to
// getConfigurationCalls and is recorded alike.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGetConfigurationEx(const WCHAR* text, unsigned flags,
                                                        void* /*reserved*/, void** configuration) {
  return ovsGetConfiguration(text, flags, configuration);
}

#if defined(_WIN32)
// Thread notifications match neither test, so the counters follow loads and unloads of the library
// alone.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Attached(true);
  if (reason == DLL_PROCESS_DETACH) Attached(false);
  return TRUE;
}
#endif

}  // extern "C"

#if !defined(_WIN32)
// Without a DllMain, the loader runs these two functions when the library is loaded and unloaded,
// which keeps the same counters.
__attribute__((constructor)) static void AttachServices() { Attached(true); }
__attribute__((destructor)) static void DetachServices() { Attached(false); }
#endif
