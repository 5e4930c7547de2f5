// Counting and failing task memory and BSTRs, in both builds: on Linux
// through the Win32 layer's test controls, on Windows through a malloc spy
// that the shared test main installs before any test runs.
#pragma once

namespace ks::testing {

// Installs the counting (once, before the first test).
void InstallTaskMemoryCounters();

// Task-memory blocks and BSTRs alive that the counting saw allocated.
long LiveTaskAllocations();
// Allocation attempts (reallocations included) so far.
unsigned long TaskAllocationAttempts();
// Whether task allocations are counted and can be made to fail in this
// build (on Windows: once the spy is installed, which needs OANOCACHE=1).
bool CanInjectTaskAllocations();
// Fails the nth task allocation from now on (1 = the next one), or with
// `persistent` every one from the nth on; 0 disarms.
void FailTaskAllocation(unsigned long nth, bool persistent);

}  // namespace ks::testing
