// Failures inside an import, with orvale's command core in this process:
// an allocation of the module or of task memory that fails ends the import
// with a failure and leaves the live system as it was (or, when no failure
// is met, the whole import is done); a host object that fails ends the
// operation with its status in words, and a board the module does not
// report applied is not taken for a success. An import's backup is
// exported on a thread of its own beside the plan, so the module's
// allocations are counted across both, in either order.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "AllocationFaults.h"
#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"
#include "orvale/HostControls.h"

namespace ks::testing {
namespace {

class OrvaleFaults : public OrvaleTest {};

// The import pairs boards, so the module's conflict choices take part.
TEST_F(OrvaleFaults, AModuleAllocationThatFailsLeavesTheLiveSystemAsItWas) {
  TwoStations();
  const std::string store = Path("second.json");
  const std::optional<std::string> original = FileBytes(store);
  ASSERT_TRUE(original);
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    WriteBytes(store, *original);
    const ChildResult result =
        OrvaleHere({"import", Path("station.kce"), "--store", store, "--yes"});
    if (run.Met()) {
      EXPECT_EQ(result.status, 1) << run << "\n" << result.Both();
      EXPECT_EQ(FileBytes(store), original) << run;
    } else {
      EXPECT_EQ(result.status, 0) << run << "\n" << result.Both();
      EXPECT_EQ(StoreInt(store, 3, "0x58C00053"), 4) << run;
      EXPECT_EQ(StoreInt(store, 2, "0x58C00052"), 7) << run;
    }
  });
}

// Task memory and BSTRs carry every text between the module, the host and
// the store: an export that meets a failing one writes no .kce.
TEST_F(OrvaleFaults, ATaskMemoryAllocationThatFailsWritesNoExport) {
  TwoStations();
  const std::string kce = Path("again.kce");
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    std::remove(kce.c_str());
    const ChildResult result = OrvaleHere({"export", "--to", kce, "--store", Path("first.json")});
    if (run.Met()) {
      EXPECT_EQ(result.status, 1) << run << "\n" << result.Both();
      EXPECT_FALSE(FileBytes(kce)) << run;
    } else {
      EXPECT_EQ(result.status, 0) << run << "\n" << result.Both();
      EXPECT_EQ(FileBytes(kce), FileBytes(Path("station.kce"))) << run;
    }
  });
}

TEST_F(OrvaleFaults, AFailingHostObjectEndsTheOperationWithItsStatus) {
  TwoStations();
  const struct {
    const char* what;
    orvale::HostCall call;
    HRESULT status;
    bool exporting;  // else an import (without a backup, unless the call is a commit)
    const char* says;
  } cases[] = {
      {"the stream cannot be committed", orvale::HostCall::Commit, E_FAIL, true,
       "saving the destination failed: E_FAIL (0x80004005)"},
      // Only the backup's export writes a stream in an import: it fails
      // beside a plan that succeeds, and the import does not start.
      {"the backup's stream cannot be committed", orvale::HostCall::Commit, E_FAIL, false,
       "the export of its boards failed: saving the destination failed: E_FAIL (0x80004005)"},
      {"the stream cannot be opened", orvale::HostCall::OpenStream, E_ACCESSDENIED, false,
       "opening the source failed: E_ACCESSDENIED (0x80070005)"},
      {"the system's configuration text", orvale::HostCall::GetConfigurationText, E_OUTOFMEMORY,
       false, "opening the destination failed: E_OUTOFMEMORY (0x8007000E)"},
      {"the resolved conflicts cannot be walked", orvale::HostCall::NextConflict, E_FAIL, false,
       "applying the choices failed: E_FAIL (0x80004005)"},
      // The module does not look at what the progress sink answers: a board
      // it did not report is not taken as applied.
      {"a board's progress is not taken", orvale::HostCall::Applied, E_FAIL, false,
       "the module applied 1 of 2 boards; nothing was saved"},
  };
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orvale::ClearFailures();
    orvale::FailCall(c.call, 1, c.status);
    const ChildResult result =
        c.exporting
            ? OrvaleHere({"export", "--to", Path("again.kce"), "--store", Path("first.json")})
        : c.call == orvale::HostCall::Commit
            ? OrvaleHere({"import", Path("station.kce"), "--yes", "--store", Path("second.json")})
            // The backup's export would meet the same calls beside the plan.
            : OrvaleHere({"import", Path("station.kce"), "--yes", "--no-backup", "--store",
                          Path("second.json")});
    orvale::ClearFailures();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_FALSE(FileBytes(Path("again.kce")));
    EXPECT_EQ(FileBytes(Path("second.json")), store);
    EXPECT_FALSE(std::filesystem::exists(Path("backups"))) << "no backup was kept";
  }
}

}  // namespace
}  // namespace ks::testing
