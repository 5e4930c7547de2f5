// The module's general allocator (kspalu.dll).
//
// _memNewUsingCRT answers a block of at least `size` bytes or null; when
// `status` is not null it receives E_OUTOFMEMORY on failure and S_OK on
// success. _memDelete releases such a block; null is ignored.
//
// The stand-in also counts live blocks and bytes, keeps the peak of live
// bytes, and can fail a chosen allocation, for tests and benchmarks (the
// kspalu* functions).
#pragma once

#include <stddef.h>

#if defined(_WIN32)
#define KSPALU_CALL __cdecl
#if defined(KSPALU_BUILDING)
#define KSPALU_API __declspec(dllexport)
#else
#define KSPALU_API __declspec(dllimport)
#endif
#else
#define KSPALU_CALL
#define KSPALU_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KSPALU_API void* KSPALU_CALL _memNewUsingCRT(size_t size, unsigned flags, long* status);
KSPALU_API void KSPALU_CALL _memDelete(void* block);

// Blocks answered by _memNewUsingCRT and not yet released.
KSPALU_API long KSPALU_CALL kspaluLiveBlocks(void);
// Bytes asked for by the blocks that are live now.
KSPALU_API size_t KSPALU_CALL kspaluLiveBytes(void);
// The most live bytes there were at once since the stand-in was loaded or
// the peak was last reset.
KSPALU_API size_t KSPALU_CALL kspaluPeakBytes(void);
// Starts a new peak from the bytes live now (to measure one operation).
KSPALU_API void KSPALU_CALL kspaluResetPeakBytes(void);
// Allocations attempted since the stand-in was loaded.
KSPALU_API unsigned long KSPALU_CALL kspaluAllocationCount(void);
// Makes the nth allocation from now on fail (1 = the next one); with
// `persistent` non-zero every allocation from the nth on fails. 0 disarms.
KSPALU_API void KSPALU_CALL kspaluFailAllocation(unsigned long nth, int persistent);

#ifdef __cplusplus
}
#endif
