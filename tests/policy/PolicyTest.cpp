// Whether the user may modify the local system: membership, the machine
// policy value, how they combine and how long their answers are kept.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocationFaults.h"
#include "DebugOutputCapture.h"
#include "FreshModule.h"
#include "NotAdministratorScope.h"
#include "TestRegistry.h"
#include "core/ModificationPolicy.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#include <unistd.h>
#endif

namespace {

using ks::testing::TestMachineRegistry;

const char kPolicyKey[] = "SOFTWARE\\Kestrune\\KS-488.2M";
const char kPolicyValue[] = "RequireAdminToModifyOVS";

typedef int (*Answer)();

// The policy as a freshly loaded module has it: nothing cached yet.
class FreshPolicy {
  ks::testing::FreshModule module_{"policyprobe.dll"};

 public:
  Answer isAdministrator = Resolve("PolicyIsAdministrator");
  Answer adminRequired = Resolve("PolicyAdminRequired");
  Answer mayModifySystem = Resolve("PolicyMayModifySystem");

 private:
  Answer Resolve(const char* name) const {
    Answer answer = module_.Resolve<Answer>(name);
    return answer ? answer : +[] { return -1; };
  }
};

// How the machine policy's data is read, whatever its registry type: what
// fits a 32-bit number, nonzero meaning required. A value that cannot be
// read counts as required.
TEST(AdminRequired, ReadsWhatFitsAThirtyTwoBitNumber) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    int required;
  };
  const Case cases[] = {
      {"number 0", REG_DWORD, {0, 0, 0, 0}, 0},
      {"number 1", REG_DWORD, {1, 0, 0, 0}, 1},
      {"number 5", REG_DWORD, {5, 0, 0, 0}, 1},
      {"high byte only", REG_DWORD, {0, 0, 0, 0x80}, 1},
      {"one zero byte", REG_BINARY, {0}, 0},
      {"one byte 5", REG_BINARY, {5}, 1},
      {"no data", REG_BINARY, {}, 0},
      {"zero bytes as text", REG_SZ, {'0', 0}, 1},
      {"five bytes", REG_BINARY, {0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachineRegistry registry;
    registry.SetRaw(kPolicyKey, kPolicyValue, c.type, c.data);
    FreshPolicy policy;
    EXPECT_EQ(policy.adminRequired(), c.required);
  }
}

TEST(MayModifySystem, AdministratorWithValueOne) {
  TestMachineRegistry registry;
  registry.SetDword(kPolicyKey, kPolicyValue, 1);
  FreshPolicy policy;
#if defined(_WIN32)
  EXPECT_EQ(policy.mayModifySystem(), 1) << "Wine's user is an administrator";
#else
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be an administrator";
  unsetenv("KSPOSIX_ROOT_NOT_ADMINISTRATOR");
  const unsigned long reads = KsPosixCallCount("RegOpenKeyExA");
  EXPECT_EQ(policy.mayModifySystem(), 1);
  EXPECT_EQ(KsPosixCallCount("RegOpenKeyExA"), reads) << "the policy is not even read";
#endif
}

// Runs the test as a user who is not an administrator. The membership is
// tested on the calling thread at the probe's first call, so the scope
// comes before any FreshPolicy.
class NotAnAdministrator : public ::testing::Test {
 protected:
#if !defined(_WIN32)
  void TearDown() override { KsPosixDisarmCallFailures(); }
#endif
  ks::testing::NotAdministratorScope notAdministrator;
  TestMachineRegistry registry;
};

// How many times the policy opened its registry key so far; the Win32
// layer counts its calls, Windows does not (-1: not known).
long RegistryOpens() {
#if defined(_WIN32)
  return -1;
#else
  return static_cast<long>(KsPosixCallCount("RegOpenKeyExA"));
#endif
}

TEST_F(NotAnAdministrator, ValueMissingIsRefusedAndAValueAddedLaterCounts) {
  FreshPolicy policy;
  EXPECT_EQ(policy.isAdministrator(), 0);
  EXPECT_EQ(policy.mayModifySystem(), 0);
  registry.CreateKey(kPolicyKey);
  EXPECT_EQ(policy.mayModifySystem(), 0);
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  EXPECT_EQ(policy.mayModifySystem(), 1) << "read again at the next consultation";
}

TEST_F(NotAnAdministrator, ValueZeroAllowsForTheLifeOfTheModule) {
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  FreshPolicy policy;
  EXPECT_EQ(policy.mayModifySystem(), 1);
  const long opens = RegistryOpens();
  ks::testing::DebugOutputCapture debug;
  registry.SetDword(kPolicyKey, kPolicyValue, 5);
  EXPECT_EQ(policy.mayModifySystem(), 1);
  registry.RemoveKey(kPolicyKey);
  EXPECT_EQ(policy.mayModifySystem(), 1);
  EXPECT_EQ(RegistryOpens(), opens) << "answered from the cache";
  EXPECT_EQ(debug.Take(), "") << "a read of the removed key would have failed aloud";
}

TEST_F(NotAnAdministrator, ValueFiveRefusesAndStays) {
  registry.SetDword(kPolicyKey, kPolicyValue, 5);
  FreshPolicy policy;
  EXPECT_EQ(policy.mayModifySystem(), 0);
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  EXPECT_EQ(policy.mayModifySystem(), 0) << "a value read successfully is kept";
}

TEST_F(NotAnAdministrator, ValueTooLargeIsNotKept) {
  registry.SetRaw(kPolicyKey, kPolicyValue, REG_BINARY, {0, 0, 0, 0, 0, 0, 0, 0});
  FreshPolicy policy;
  EXPECT_EQ(policy.mayModifySystem(), 0);
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  EXPECT_EQ(policy.mayModifySystem(), 1);
}

TEST_F(NotAnAdministrator, FailuresWriteTheirDebugLine) {
  FreshPolicy policy;
  ks::testing::DebugOutputCapture debug;
  EXPECT_EQ(policy.adminRequired(), 1);
  EXPECT_EQ(debug.Take(), "Failed RegOpenKeyEx()\n");
  registry.CreateKey(kPolicyKey);
  EXPECT_EQ(policy.adminRequired(), 1);
  EXPECT_EQ(debug.Take(), "Failed RegQueryValueEx()\n");
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  EXPECT_EQ(policy.adminRequired(), 0);
  EXPECT_EQ(debug.Take(), "");
}

// The membership answer is computed once, whatever happens later to the
// calling thread's membership.
TEST(IsAdministrator, OnceComputedItStays) {
  if (!ks::testing::CallingThreadIsAdministrator())
    GTEST_SKIP() << "needs an administrator (root, or Wine's user)";
  {
    FreshPolicy policy;
    EXPECT_EQ(policy.isAdministrator(), 1);
    ks::testing::NotAdministratorScope notAdministrator;
    EXPECT_EQ(policy.isAdministrator(), 1);
  }
  {
    std::unique_ptr<ks::testing::NotAdministratorScope> notAdministrator(
        new ks::testing::NotAdministratorScope);
    FreshPolicy policy;
    EXPECT_EQ(policy.isAdministrator(), 0);
    notAdministrator.reset();
    ASSERT_TRUE(ks::testing::CallingThreadIsAdministrator());
    EXPECT_EQ(policy.isAdministrator(), 0);
  }
}

#if !defined(_WIN32)
// A check that cannot be made counts as "not a member", and that is kept
// too. Only the Win32 layer can be made to fail these calls.
TEST(IsAdministrator, FailedCheckCountsAsNoAndStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be an administrator";
  for (const char* failing : {"AllocateAndInitializeSid", "CheckTokenMembership"}) {
    SCOPED_TRACE(failing);
    FreshPolicy policy;
    ASSERT_TRUE(KsPosixFailCall(failing, 1, 0));
    EXPECT_EQ(policy.isAdministrator(), 0);
    KsPosixDisarmCallFailures();
    EXPECT_EQ(policy.isAdministrator(), 0) << "the failed test's answer is kept";
  }
}
#endif

// Out of memory while reading the policy: refused, never a crash or a leak,
// and nothing wrong is kept.
TEST_F(NotAnAdministrator, OutOfMemoryRefusesUntilTheValueCanBeRead) {
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  bool refused = false;
  ks::testing::ForEachAllocationFault(
      ks::testing::Allocator::Task, [&](const ks::testing::FaultRun& run) {
        FreshPolicy policy;
        const int answer = policy.mayModifySystem();
        // The Win32 layer allocates the group's identifier first (failing it
        // counts as not an administrator, which this user is anyway), then the
        // key. Windows takes both from its own heap, not from task memory, so
        // there no run meets its failure.
        const bool keyFailed = run.Met() && (run.persistent || run.nth == 2);
        EXPECT_EQ(answer, keyFailed ? 0 : 1) << run;
        if (answer == 0) refused = true;
        ks::testing::DisarmAllocationFaults();
        EXPECT_EQ(policy.mayModifySystem(), 1) << "the value is read once memory is back";
      });
#if defined(_WIN32)
  EXPECT_FALSE(refused) << "the policy's read uses no task memory on Windows";
#else
  EXPECT_TRUE(refused) << "a failed read refuses";
#endif
}

TEST_F(NotAnAdministrator, ConcurrentFirstCallsAgree) {
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  FreshPolicy policy;
  std::atomic<int> allowed{0};
  std::atomic<int> administrators{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Whichever thread calls first is tested: each is no administrator.
      ks::testing::NotAdministratorScope notAdministrator;
      while (!go.load()) {
      }
      allowed += policy.mayModifySystem();
      administrators += policy.isAdministrator();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(allowed.load(), 8);
  EXPECT_EQ(administrators.load(), 0);
}

// The small registry reader itself.
TEST(ReadRegistryValue, AnswersTheValueOrFalse) {
  TestMachineRegistry registry;
  registry.SetDword(kPolicyKey, "Number", 7);
  DWORD number = 0;
  DWORD type = 0;
  DWORD size = sizeof number;
  ASSERT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKey, "Number", &type, &number, &size));
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);

  size = sizeof number;
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKey, "Absent", &type, &number, &size));
  size = sizeof number;
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestrune\\Nothing", "Number", &type,
                                 &number, &size));
  BYTE small[2];
  size = sizeof small;
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKey, "Number", &type, small, &size));
}

}  // namespace
