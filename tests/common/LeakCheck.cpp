/*
 * Takes snapshots of five live counters, compares two snapshots field by field, and switches off
 * injected failures. The counters are not reset here, so a single snapshot says nothing about
 * leaks; the difference between two does.
 */
#include "LeakCheck.h"

#include <brivtel.h>
#include <kspalu.h>

#include "AllocationFaults.h"
#include "orvale/HostControls.h"
#include "TaskMemoryCounters.h"
#include "templatefile/TemplateHeapControls.h"

namespace ks::testing {

LiveCounts CountLiveBlocks() {
  LiveCounts counts;
  counts.moduleBlocks = kspaluLiveBlocks();
  counts.taskBlocks = LiveTaskAllocations();
  counts.templateBlocks = TemplateHeap_LiveBlocks();
  counts.driverBlocks = brivtelLiveBlocks();
  counts.hostObjects = orvale::LiveObjects();
  return counts;
}

std::vector<std::string> DescribeLeaks(const LiveCounts& before, const LiveCounts& after) {
  std::vector<std::string> leaks;
  const auto check = [&](long was, long is, const char* what) {
    // A difference in either direction is reported: 5 before and 7 after gives "2 blocks leaked",
    // 7 before and 5 after gives "-2 blocks leaked".
    if (is != was)
      leaks.push_back(std::string(what) + ": " + std::to_string(is - was) + " blocks leaked");
  };
  check(before.moduleBlocks, after.moduleBlocks, "module allocator");
  check(before.taskBlocks, after.taskBlocks, "task memory and BSTRs");
  check(before.templateBlocks, after.templateBlocks, "template reader heap");
  check(before.driverBlocks, after.driverBlocks, "driver stand-in");
  check(before.hostObjects, after.hostObjects, "host objects");
  return leaks;
}

void DisarmEveryFailure() {
  DisarmAllocationFaults();
  brivtelFailAllocation(0, 0);
  brivtelFailSetBoardTemplate(0, 0);
  orvale::ClearFailures();
}

}  // namespace ks::testing
