// Allocation failure injection for tests: the module's allocator (kspalu),
// task memory and BSTRs, and the template reader's heap.
#pragma once

#include <gtest/gtest.h>
#include <kspalu.h>
#include <windows.h>

#include "TaskMemoryCounters.h"
#include "templatefile/TemplateHeapControls.h"

namespace ks::testing {

// Which allocator a fault loop fails.
enum class Allocator { Module, Task, Template };

inline const char* AllocatorName(Allocator allocator) {
  switch (allocator) {
    case Allocator::Module: return "module allocator";
    case Allocator::Task: return "task memory";
    case Allocator::Template: return "template heap";
  }
  return "?";
}

// Whether failures can be injected into `allocator` in this build.
inline bool CanInject(Allocator allocator) {
  return allocator != Allocator::Task || CanInjectTaskAllocations();
}

inline void ArmAllocationFault(Allocator allocator, unsigned long nth, bool persistent) {
  switch (allocator) {
    case Allocator::Module: kspaluFailAllocation(nth, persistent ? 1 : 0); break;
    case Allocator::Task: FailTaskAllocation(nth, persistent); break;
    case Allocator::Template: TemplateHeap_FailAllocation(nth, persistent); break;
  }
}

inline void DisarmAllocationFaults() {
  kspaluFailAllocation(0, 0);
  FailTaskAllocation(0, false);
  TemplateHeap_FailAllocation(0, false);
}

// Allocation attempts counted by `allocator` so far.
inline unsigned long AllocationAttempts(Allocator allocator) {
  switch (allocator) {
    case Allocator::Module: return kspaluAllocationCount();
    case Allocator::Task: return TaskAllocationAttempts();
    case Allocator::Template: return TemplateHeap_AllocationCount();
  }
  return 0;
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

// One run of a fault loop: the nth allocation fails (with `persistent`,
// every one from the nth on). The loop body asks Met() once the operation
// has run and asserts the side that applies: met, the failure status and
// the destination unchanged; not met, success and the whole result.
class FaultRun {
 public:
  FaultRun(Allocator allocator, unsigned long nth, bool persistent)
      : nth(nth),
        persistent(persistent),
        allocator_(allocator),
        before_(AllocationAttempts(allocator)) {}
  FaultRun(const FaultRun&) = delete;
  FaultRun& operator=(const FaultRun&) = delete;

  // Whether the operation so far reached the failing allocation.
  bool Met() const {
    asked_ = true;
    return Reached();
  }
  bool Reached() const { return AllocationAttempts(allocator_) - before_ >= nth; }
  bool Asked() const { return asked_; }

  const unsigned long nth;
  const bool persistent;

 private:
  Allocator allocator_;
  unsigned long before_;
  mutable bool asked_ = false;
};

inline ::std::ostream& operator<<(::std::ostream& out, const FaultRun& run) {
  return out << "allocation " << run.nth << (run.persistent ? " and every one after it" : "")
             << " failing";
}

// The out-of-memory loop: runs `operation(run)` with the nth allocation of
// `allocator` failing, for n = 1, 2, ..., once failing only the nth and once
// every allocation from the nth on, until a run completes without meeting
// the failure. Each body must ask run.Met(). Where `allocator` cannot be
// failed in this build the test is reported skipped, never passed.
template <typename Operation>
void ForEachAllocationFault(Allocator allocator, Operation operation) {
  if (!CanInject(allocator)) {
    GTEST_SKIP() << AllocatorName(allocator) << " cannot be failed in this build";
  }
  for (bool persistent : {false, true}) {
    for (unsigned long nth = 1;; ++nth) {
      FaultRun run(allocator, nth, persistent);
      {
        FaultScope scope(allocator, nth, persistent);
        operation(static_cast<const FaultRun&>(run));
      }
      EXPECT_TRUE(run.Asked()) << "the loop body never asked whether " << run << " was met";
      if (!run.Reached()) break;
      ASSERT_LT(nth, 100000u) << "the operation never completes";
    }
  }
}

}  // namespace ks::testing
