// The out-of-memory loop over the stand-in's own heap: runs an operation
// with the nth allocation of brivtel failing, for n = 1, 2, ..., once
// failing only the nth and once every allocation from the nth on, until a
// run completes without meeting the failure. Every run must give back every
// block it took.
#pragma once

#include <gtest/gtest.h>

#include <brivtel.h>

#include <ostream>

namespace brivtel_test {

// One run of the loop. The body asks Met() once the operation has run and
// asserts the side that applies: met, the failure answer and the
// destination unchanged; not met, success and the whole result.
class AllocationFaultRun {
 public:
  AllocationFaultRun(unsigned long nth, bool persistent)
      : nth(nth), persistent(persistent), before_(brivtelAllocationCount()) {}
  AllocationFaultRun(const AllocationFaultRun&) = delete;
  AllocationFaultRun& operator=(const AllocationFaultRun&) = delete;

  bool Met() const {
    asked_ = true;
    return Reached();
  }
  bool Reached() const { return brivtelAllocationCount() - before_ >= nth; }
  bool Asked() const { return asked_; }

  const unsigned long nth;
  const bool persistent;

 private:
  unsigned long before_;
  mutable bool asked_ = false;
};

inline std::ostream& operator<<(std::ostream& out, const AllocationFaultRun& run) {
  return out << "brivtel allocation " << run.nth
             << (run.persistent ? " and every one after it" : "") << " failing";
}

template <typename Operation>
void ForEachAllocationFault(Operation operation) {
  for (bool persistent : {false, true}) {
    for (unsigned long nth = 1;; ++nth) {
      const long live = brivtelLiveBlocks();
      AllocationFaultRun run(nth, persistent);
      brivtelFailAllocation(nth, persistent ? 1 : 0);
      operation(static_cast<const AllocationFaultRun&>(run));
      brivtelFailAllocation(0, 0);
      EXPECT_EQ(brivtelLiveBlocks(), live) << run;
      EXPECT_TRUE(run.Asked()) << "the loop body never asked whether " << run << " was met";
      if (!run.Reached()) break;
      ASSERT_LT(nth, 100000u) << "the operation never completes";
    }
  }
}

}  // namespace brivtel_test
