#include "kspalu.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FailureSwitch.h"

namespace {

// The two status values of the contract, without depending on windows.h.
constexpr long kStatusOk = 0;
constexpr long kStatusOutOfMemory = static_cast<long>(static_cast<int>(0x8007000Eu));

std::atomic<long> liveBlocks{0};
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
std::atomic<unsigned long> attempts{0};
ksplatform::FailureSwitch failure;

// Each block carries its size in front of it, in a header as large as the
// C run-time's alignment so that the caller's part keeps that alignment.
union Header {
  size_t size;
  std::max_align_t align;
};

void CountBytes(size_t size) {
  const size_t live = liveBytes += size;
  size_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

extern "C" {

KSPALU_API void* KSPALU_CALL _memNewUsingCRT(size_t size, unsigned /*flags*/, long* status) {
  ++attempts;
  Header* header = nullptr;
  if (!failure.ShouldFail() && size <= SIZE_MAX - sizeof(Header))
    header = static_cast<Header*>(std::malloc(sizeof(Header) + (size == 0 ? 1 : size)));
  if (status) *status = header ? kStatusOk : kStatusOutOfMemory;
  if (!header) return nullptr;
  header->size = size;
  ++liveBlocks;
  CountBytes(size);
  return header + 1;
}

KSPALU_API void KSPALU_CALL _memDelete(void* block) {
  if (!block) return;
  Header* header = static_cast<Header*>(block) - 1;
  --liveBlocks;
  liveBytes -= header->size;
  std::free(header);
}

KSPALU_API long KSPALU_CALL kspaluLiveBlocks(void) { return liveBlocks.load(); }

KSPALU_API size_t KSPALU_CALL kspaluLiveBytes(void) { return liveBytes.load(); }

KSPALU_API size_t KSPALU_CALL kspaluPeakBytes(void) { return peakBytes.load(); }

KSPALU_API void KSPALU_CALL kspaluResetPeakBytes(void) { peakBytes.store(liveBytes.load()); }

KSPALU_API unsigned long KSPALU_CALL kspaluAllocationCount(void) { return attempts.load(); }

KSPALU_API void KSPALU_CALL kspaluFailAllocation(unsigned long nth, int persistent) {
  failure.Arm(nth, persistent != 0);
}

}  // extern "C"
