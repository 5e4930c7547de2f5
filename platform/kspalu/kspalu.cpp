#include "kspalu.h"

#include <atomic>
#include <cstdlib>

#include "FailureSwitch.h"

namespace {

// The two status values of the contract, without depending on windows.h.
constexpr long kStatusOk = 0;
constexpr long kStatusOutOfMemory = static_cast<long>(static_cast<int>(0x8007000Eu));

std::atomic<long> liveBlocks{0};
std::atomic<unsigned long> attempts{0};
ksplatform::FailureSwitch failure;

}  // namespace

extern "C" {

KSPALU_API void* KSPALU_CALL _memNewUsingCRT(size_t size, unsigned /*flags*/, long* status) {
  ++attempts;
  void* block = failure.ShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (block) ++liveBlocks;
  if (status) *status = block ? kStatusOk : kStatusOutOfMemory;
  return block;
}

KSPALU_API void KSPALU_CALL _memDelete(void* block) {
  if (!block) return;
  --liveBlocks;
  std::free(block);
}

KSPALU_API long KSPALU_CALL kspaluLiveBlocks(void) { return liveBlocks.load(); }

KSPALU_API unsigned long KSPALU_CALL kspaluAllocationCount(void) { return attempts.load(); }

KSPALU_API void KSPALU_CALL kspaluFailAllocation(unsigned long nth, int persistent) {
  failure.Arm(nth, persistent != 0);
}

}  // extern "C"
