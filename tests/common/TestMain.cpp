// Shared main of every test executable: each test must leave the module's
// allocator (and, on Linux, the task memory and BSTRs of the Win32 layer)
// with as many live blocks as it found, and no allocation failure armed.
#include <gtest/gtest.h>

#include "AllocationFaults.h"

namespace {

class LeakCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    ks::testing::DisarmAllocationFaults();
    moduleBlocks_ = kspaluLiveBlocks();
    taskBlocks_ = ks::testing::LiveTaskAllocations();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ks::testing::DisarmAllocationFaults();
    EXPECT_EQ(kspaluLiveBlocks() - moduleBlocks_, 0) << "module allocator blocks leaked";
    EXPECT_EQ(ks::testing::LiveTaskAllocations() - taskBlocks_, 0)
        << "task memory or BSTRs leaked";
  }

 private:
  long moduleBlocks_ = 0;
  long taskBlocks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return RUN_ALL_TESTS();
}
