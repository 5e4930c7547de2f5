// Test support for the template reader's heap: a fixture that fails any
// test leaving blocks behind, and the out-of-memory loop over that heap.
#pragma once

#include <gtest/gtest.h>

#include "templatefile/TemplateHeapControls.h"

namespace ks::testing {

class TemplateHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TemplateHeap_FailAllocation(0, false);
    blocks_ = TemplateHeap_LiveBlocks();
  }
  void TearDown() override {
    TemplateHeap_FailAllocation(0, false);
    EXPECT_EQ(TemplateHeap_LiveBlocks() - blocks_, 0) << "template heap blocks leaked";
  }

 private:
  long blocks_ = 0;
};

// Runs `operation(nth, persistent)` with the nth allocation of the template
// heap failing (only it, then every one from it on), for n = 1, 2, ...,
// until a run completes without meeting the failure.
template <typename Operation>
void ForEachTemplateHeapFault(Operation operation) {
  for (bool persistent : {false, true}) {
    for (unsigned long nth = 1;; ++nth) {
      const unsigned long before = TemplateHeap_AllocationCount();
      TemplateHeap_FailAllocation(nth, persistent);
      operation(nth, persistent);
      TemplateHeap_FailAllocation(0, false);
      if (TemplateHeap_AllocationCount() - before < nth) break;
      ASSERT_LT(nth, 100000u) << "the operation never completes";
    }
  }
}

}  // namespace ks::testing
