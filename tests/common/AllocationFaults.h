// Allocation failure injection for tests: the module's allocator (kspalu)
// in both builds, task memory and BSTRs of the Win32 layer on Linux.
#pragma once

#include <gtest/gtest.h>
#include <kspalu.h>
#include <windows.h>

#if !defined(_WIN32)
#include <ks_posix/testing.h>
#endif

namespace ks::testing {

// Which allocator a fault loop fails.
enum class Allocator { Module, Task };

// Task-memory blocks and BSTRs alive; 0 where they cannot be counted.
inline long LiveTaskAllocations() {
#if defined(_WIN32)
  return 0;
#else
  return KsPosixLiveAllocations();
#endif
}

// Whether failures can be injected into `allocator` in this build.
inline bool CanInject(Allocator allocator) {
#if defined(_WIN32)
  return allocator == Allocator::Module;
#else
  (void)allocator;
  return true;
#endif
}

inline void ArmAllocationFault(Allocator allocator, unsigned long nth, bool persistent) {
  if (allocator == Allocator::Module) {
    kspaluFailAllocation(nth, persistent ? 1 : 0);
  } else {
#if !defined(_WIN32)
    KsPosixFailAllocation(nth, persistent ? 1 : 0);
#endif
  }
}

inline void DisarmAllocationFaults() {
  kspaluFailAllocation(0, 0);
#if !defined(_WIN32)
  KsPosixFailAllocation(0, 0);
#endif
}

// Disarms every armed fault when it goes out of scope.
class FaultScope {
 public:
  FaultScope(Allocator allocator, unsigned long nth, bool persistent) {
    ArmAllocationFault(allocator, nth, persistent);
  }
  ~FaultScope() { DisarmAllocationFaults(); }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
};

struct FaultRun {
  unsigned long nth;
  bool persistent;
};

// Allocation attempts counted by `allocator` so far.
inline unsigned long AllocationAttempts(Allocator allocator) {
  if (allocator == Allocator::Module) return kspaluAllocationCount();
#if defined(_WIN32)
  return 0;
#else
  return KsPosixAllocationCount();
#endif
}

// The out-of-memory loop: runs `operation(run)` with the nth allocation of
// `allocator` failing, for n = 1, 2, ..., once failing only the nth and once
// every allocation from the nth on, until a run completes without meeting
// the failure. Where `allocator` cannot be failed in this build it runs
// nothing.
template <typename Operation>
void ForEachAllocationFault(Allocator allocator, Operation operation) {
  if (!CanInject(allocator)) return;
  for (bool persistent : {false, true}) {
    for (unsigned long nth = 1;; ++nth) {
      const unsigned long before = AllocationAttempts(allocator);
      {
        FaultScope scope(allocator, nth, persistent);
        operation(FaultRun{nth, persistent});
      }
      if (AllocationAttempts(allocator) - before < nth) break;
      ASSERT_LT(nth, 100000u) << "the operation never completes";
    }
  }
}

}  // namespace ks::testing
