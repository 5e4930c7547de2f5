// Shared main of every test executable: each test must leave every
// allocator that tests can see with as many live blocks as it found, and no
// failure switch armed.
#include <gtest/gtest.h>

#include "LeakCheck.h"
#include "TaskMemoryCounters.h"

namespace {

class LeakListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    ks::testing::DisarmEveryFailure();
    before_ = ks::testing::CountLiveBlocks();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ks::testing::DisarmEveryFailure();
    for (const std::string& leak :
         ks::testing::DescribeLeaks(before_, ks::testing::CountLiveBlocks()))
      ADD_FAILURE() << leak;
  }

 private:
  ks::testing::LiveCounts before_;
};

}  // namespace

int main(int argc, char** argv) {
  ks::testing::InstallTaskMemoryCounters();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener);
  return RUN_ALL_TESTS();
}
