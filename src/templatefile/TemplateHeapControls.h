// Test controls of the template reader's heap. Only the test build of the
// heap (KS_TEST_CONTROLS) defines them; the shipped module has none.
#pragma once

// Blocks allocated and not yet freed.
long TemplateHeap_LiveBlocks() noexcept;
// Allocation attempts (reallocations included) so far.
unsigned long TemplateHeap_AllocationCount() noexcept;
// Fails the nth allocation from now on (1 = the next one), or with
// `persistent` every one from the nth on; 0 disarms.
void TemplateHeap_FailAllocation(unsigned long nth, bool persistent) noexcept;
