// What the test configuration services libraries (ovs.dll, ovsutils.dll)
// record and answer. It lives in a library of its own (ovsprobe.dll) that
// the test executable also links, so the counts outlive every load and
// unload of the services libraries.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#if defined(_WIN32)
#if defined(OVSPROBE_BUILDING)
#define OVSPROBE_API __declspec(dllexport)
#else
#define OVSPROBE_API __declspec(dllimport)
#endif
#else
#define OVSPROBE_API __attribute__((visibility("default")))
#endif

struct OvsProbeState {
  // Loads and unloads of each library (its attach and detach).
  std::atomic<long> servicesAttached{0};
  std::atomic<long> servicesDetached{0};
  std::atomic<long> utilityAttached{0};
  std::atomic<long> utilityDetached{0};
  // Calls of the entry points.
  std::atomic<long> initializeCalls{0};
  std::atomic<long> finalizeCalls{0};
  std::atomic<long> getConfigurationCalls{0};
  std::atomic<long> utilityCalls{0};
  // Configuration objects handed out and not yet released.
  std::atomic<long> liveConfigurations{0};

  // What the entry points answer.
  std::atomic<HRESULT> initializeStatus{S_OK};
  std::atomic<HRESULT> finalizeStatus{S_OK};
  std::atomic<HRESULT> configurationStatus{S_OK};
  std::atomic<bool> givesConfiguration{true};

  // The last configuration request.
  std::mutex requestMutex;
  std::basic_string<WCHAR> lastText;
  unsigned lastFlags = 0;
  int lastInitializeArgument = -1;
};

OVSPROBE_API OvsProbeState& OvsProbe();
// Zero counts and default answers.
OVSPROBE_API void OvsProbeReset();
