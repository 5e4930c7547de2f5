// The stand-in's own heap: every call gives back each block it took,
// whether it succeeds or fails, and a failed allocation makes the call
// answer 0 with the caller's record and the file as they were.
#include <gtest/gtest.h>

#include <brivtel.h>

#include <cstdio>
#include <functional>
#include <string>

#include "AllocationFaultLoop.h"
#include "BrivtelFixtures.h"
#include "board/BoardTemplate.h"

namespace brivtel_test {
namespace {

// The calls run in table order on shared files, so a later entry sees what an earlier one wrote:
// the section read from the handwritten file is the one replaced two entries before.
TEST_F(BrivtelTest, EveryCallGivesBackItsBlocks) {
  const std::string handwritten = FileWith("handwritten.tpl", Golden("handwritten.tpl"));
  // FF FE is the UTF-16 little-endian byte-order mark. The text after it is still single bytes,
  // and the read is expected to answer 0.
  const std::string wide = FileWith("wide.tpl", "\xFF\xFE[gpib0]\r\n");
  const std::string missing = PathOf("missing.tpl");
  const std::string created = PathOf("created.tpl");
  const std::string inMissingFolder = PathOf("no-such-folder/file.tpl");
  const BoardTemplate distinct = DistinctRecord();
  BoardTemplate record = Defaults();
  struct Call {
    const char* what;
    // The lambdas capture by reference, so the paths and records above must outlive the loop that
    // calls them.
    std::function<int()> call;
    int result;
  };
  const Call calls[] = {
      {"writing a new file",
       [&] { return SetBoardTemplate("gpib0", &distinct, 0, created.c_str()); }, 1},
      {"replacing a section",
       [&] { return SetBoardTemplate("gpib4", &distinct, 0, handwritten.c_str()); }, 1},
      {"appending a section",
       [&] { return SetBoardTemplate("gpib5", &distinct, 0, handwritten.c_str()); }, 1},
      {"reading a section", [&] { return GetBoardTemplate("gpib4", &record, handwritten.c_str()); },
       1},
      {"reading a missing section",
       [&] { return GetBoardTemplate("gpib9", &record, handwritten.c_str()); }, 0},
      {"reading a missing file",
       [&] { return GetBoardTemplate("gpib0", &record, missing.c_str()); }, 0},
      {"reading a folder", [&] { return GetBoardTemplate("gpib0", &record, Folder().c_str()); }, 0},
      {"reading wide text", [&] { return GetBoardTemplate("gpib0", &record, wide.c_str()); }, 0},
      {"writing into a missing folder",
       [&] { return SetBoardTemplate("gpib0", &distinct, 0, inMissingFolder.c_str()); }, 0},
      {"writing a folder",
       [&] { return SetBoardTemplate("gpib0", &distinct, 0, Folder().c_str()); }, 0},
      {"writing a bad section name",
       [&] { return SetBoardTemplate("gp]ib", &distinct, 0, created.c_str()); }, 0},
  };
  for (const Call& call : calls) {
    // Taken afresh for each call, so blocks left by one entry fail that entry alone and not those
    // after it.
    const long live = brivtelLiveBlocks();
    const unsigned long attempts = brivtelAllocationCount();
    EXPECT_EQ(call.call(), call.result) << call.what;
    EXPECT_EQ(brivtelLiveBlocks(), live) << call.what;
    // Without this, an unchanged live count could also mean that nothing was counted. Calls that
    // fail are left out, as the test does not require them to allocate.
    if (call.result) {
      EXPECT_GT(brivtelAllocationCount(), attempts) << call.what << " uses the heap";
    }
  }
}

TEST_F(BrivtelTest, AFailedAllocationLeavesTheFileAsItWas) {
  const BoardTemplate record = DistinctRecord();
  const std::string handwritten = Golden("handwritten.tpl");
  struct Case {
    const char* what;
    // An empty `before` alone could not tell a missing file from an empty one, so a failed first
    // write must also leave no file behind.
    bool exists;
    std::string before;
    std::string section;
    std::string after;
  };
  // The golden text is already headed gpib12, so only the replacing case renames it. The appending
  // case expects a line break between the old text and the new section.
  const Case cases[] = {
      {"a missing file", false, "", "gpib12", Golden("distinct.tpl")},
      {"a section replaced", true, handwritten, "gpib4",
       HandwrittenWith(Renamed(Golden("distinct.tpl"), "gpib4"))},
      {"a section appended", true, handwritten, "gpib12",
       handwritten + "\r\n" + Golden("distinct.tpl")},
  };
  for (const Case& test : cases) {
    const std::string path = PathOf("faults.tpl");
    ForEachAllocationFault([&](const AllocationFaultRun& run) {
      // Every run and case shares this path, and a run that succeeds leaves the file written, so
      // each starts by restoring the state before the call.
      std::remove(path.c_str());
      if (test.exists) {
        // A failed ASSERT here leaves only the lambda, not the whole test.
        ASSERT_TRUE(WriteBytes(path, test.before));
      }
      const int result = SetBoardTemplate(test.section.c_str(), &record, 0, path.c_str());
      if (run.Met()) {
        EXPECT_EQ(result, 0) << test.what << ", " << run;
        EXPECT_EQ(FileExists(path), test.exists) << test.what << ", " << run;
        EXPECT_EQ(ReadBytes(path), test.before) << test.what << ", " << run;
      } else {
        EXPECT_EQ(result, 1) << test.what << ", " << run;
        EXPECT_EQ(ReadBytes(path), test.after) << test.what << ", " << run;
      }
    });
  }
}

TEST_F(BrivtelTest, AFailedAllocationLeavesTheRecordAsItWas) {
  const std::string path = GoldenPath("handwritten.tpl");
  const BoardTemplate original = RandomRecord(5);
  // Starts from the same values as each run's record, so any field the section does not set still
  // compares equal.
  BoardTemplate expected = original;
  ASSERT_NE(GetBoardTemplate("gpib4", &expected, path.c_str()), 0);
  // If reading changed nothing, the check for an untouched record below would pass whatever the
  // library did.
  ASSERT_NE(Dump(expected), Dump(original));
  ForEachAllocationFault([&](const AllocationFaultRun& run) {
    BoardTemplate record = original;
    const int result = GetBoardTemplate("gpib4", &record, path.c_str());
    if (run.Met()) {
      EXPECT_EQ(result, 0) << run;
      EXPECT_EQ(Dump(record), Dump(original)) << run;
    } else {
      EXPECT_EQ(result, 1) << run;
      EXPECT_EQ(Dump(record), Dump(expected)) << run;
    }
  });
}

}  // namespace
}  // namespace brivtel_test
