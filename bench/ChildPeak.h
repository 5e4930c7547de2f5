// Peak memory of one case in a process of its own: this executable runs
// again with the given arguments, does the case once and reports its peak
// resident set (VmHWM of /proc/self/status: everything the process touched,
// program and libraries included). The high-water mark belongs to the
// child's own address space, so nothing of the parent is counted.
#pragma once

#include <string>
#include <vector>

namespace ks::bench {

// Bytes; 0 when the child could not be run or failed.
double ChildPeakBytes(const std::vector<std::string>& arguments);

// The child's side: the peak resident set of this process so far, in
// bytes, written to standard output as the child's last line.
void ReportOwnPeak();

}  // namespace ks::bench
