// What the shared test main checks around every test: the live blocks of
// every allocator that tests can see, and that no failure switch is left
// armed for the next test.
#pragma once

#include <string>
#include <vector>

namespace ks::testing {

struct LiveCounts {
  long moduleBlocks = 0;    // the module's allocator (kspalu)
  long taskBlocks = 0;      // task memory and BSTRs
  long templateBlocks = 0;  // the template reader's heap
  long driverBlocks = 0;    // the driver stand-in's own allocations
  long hostObjects = 0;     // the host's own objects (platform/orvale)
};

LiveCounts CountLiveBlocks();

// One line for each allocator that holds more (or fewer) blocks in `after`
// than in `before`; empty when nothing leaked.
std::vector<std::string> DescribeLeaks(const LiveCounts& before, const LiveCounts& after);

// Disarms every failure switch of the allocators and stand-ins.
void DisarmEveryFailure();

}  // namespace ks::testing
