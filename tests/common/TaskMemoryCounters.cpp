#include "TaskMemoryCounters.h"

#include <windows.h>

#if !defined(_WIN32)
#include <ks_posix/testing.h>
#endif

namespace ks::testing {

#if defined(_WIN32)
// Not yet counted on Windows.
void InstallTaskMemoryCounters() {}
long LiveTaskAllocations() { return 0; }
unsigned long TaskAllocationAttempts() { return 0; }
bool CanInjectTaskAllocations() { return false; }
void FailTaskAllocation(unsigned long, bool) {}
#else
void InstallTaskMemoryCounters() {}
long LiveTaskAllocations() { return KsPosixLiveAllocations(); }
unsigned long TaskAllocationAttempts() { return KsPosixAllocationCount(); }
bool CanInjectTaskAllocations() { return true; }
void FailTaskAllocation(unsigned long nth, bool persistent) {
  KsPosixFailAllocation(nth, persistent ? 1 : 0);
}
#endif

}  // namespace ks::testing
