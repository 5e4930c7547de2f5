#include "calls.h"

#include <atomic>
#include <cstring>

#include "FailureSwitch.h"
#include "ks_posix/testing_calls.h"

namespace ksposix {
namespace {

constexpr const char* kNames[] = {
    "RegOpenKeyExA",
    "RegOpenKeyExW",
    "RegQueryValueExA",
    "RegQueryValueExW",
    "AllocateAndInitializeSid",
    "CheckTokenMembership",
    "LoadLibraryExA",
    "LoadLibraryExW",
    "GetProcAddress",
    "GetModuleFileNameA",
    "FindFirstFileA",
    "CreateDirectoryA",
    "MoveFileExA",
};
constexpr size_t kCalls = static_cast<size_t>(Call::kCount);
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kCalls, "one name per call");

struct CallControl {
  std::atomic<unsigned long> count{0};
  ksplatform::FailureSwitch failure;
};

CallControl controls[kCalls];

CallControl* Find(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < kCalls; ++i)
    if (std::strcmp(kNames[i], name) == 0) return &controls[i];
  return nullptr;
}

}  // namespace

bool CallShouldFail(Call call) {
  CallControl& control = controls[static_cast<size_t>(call)];
  ++control.count;
  return control.failure.ShouldFail();
}

}  // namespace ksposix

KSPOSIX_API unsigned long KsPosixCallCount(const char* function) {
  ksposix::CallControl* control = ksposix::Find(function);
  return control ? control->count.load() : 0;
}

KSPOSIX_API BOOL KsPosixFailCall(const char* function, unsigned long nth, int persistent) {
  ksposix::CallControl* control = ksposix::Find(function);
  if (!control) return FALSE;
  control->failure.Arm(nth, persistent != 0);
  return TRUE;
}

KSPOSIX_API void KsPosixDisarmCallFailures(void) {
  for (ksposix::CallControl& control : ksposix::controls) control.failure.Arm(0, false);
}
