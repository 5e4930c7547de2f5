// Test controls of the layer's allocator (task memory and BSTRs).
// Not part of the Win32 subset; only tests include this header.
#pragma once

#include "base.h"

// Task-memory blocks and BSTRs currently allocated through the layer.
KSPOSIX_API long KsPosixLiveAllocations(void);
// Allocation attempts (including reallocations) since the layer was loaded.
KSPOSIX_API unsigned long KsPosixAllocationCount(void);
// Makes the nth allocation from now on fail (1 = the next one); with
// `persistent` every allocation from the nth on fails. 0 disarms.
KSPOSIX_API void KsPosixFailAllocation(unsigned long nth, int persistent);
