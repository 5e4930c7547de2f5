// Running as a user who is not an administrator, in both builds.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "NotAdministratorScope.h"

namespace {

using ks::testing::CallingThreadIsAdministrator;
using ks::testing::NotAdministratorScope;

TEST(NotAdministratorScope, TheCallingThreadIsNoMemberUntilTheEnd) {
  if (!CallingThreadIsAdministrator())
    GTEST_SKIP() << "needs an administrator (root, or Wine's user) to show the change";
  {
    NotAdministratorScope outer;
    EXPECT_FALSE(CallingThreadIsAdministrator());
    {
      NotAdministratorScope inner;
      EXPECT_FALSE(CallingThreadIsAdministrator());
    }
    EXPECT_FALSE(CallingThreadIsAdministrator()) << "an inner scope's end keeps the outer one";
    // A thread's scope of its own, while this one's stays open.
    bool workerIsAdministrator = true;
    std::thread worker([&] {
      NotAdministratorScope own;
      workerIsAdministrator = CallingThreadIsAdministrator();
    });
    worker.join();
    EXPECT_FALSE(workerIsAdministrator);
    EXPECT_FALSE(CallingThreadIsAdministrator()) << "the thread's scope ended, not this one";
  }
  EXPECT_TRUE(CallingThreadIsAdministrator()) << "back to the process's user";
}

}  // namespace
