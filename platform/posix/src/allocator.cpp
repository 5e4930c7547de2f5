#include "allocator.h"

#include <atomic>
#include <cstdlib>

#include "FailureSwitch.h"
#include "ks_posix/testing.h"

namespace ksposix {
namespace {

std::atomic<long> liveBlocks{0};
std::atomic<unsigned long> attempts{0};
ksplatform::FailureSwitch failure;

}  // namespace

void* AllocateBlock(size_t bytes) {
  ++attempts;
  if (failure.ShouldFail()) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block) ++liveBlocks;
  return block;
}

void* ReallocateBlock(void* block, size_t bytes) {
  if (!block) return AllocateBlock(bytes);
  ++attempts;
  if (failure.ShouldFail()) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void FreeBlock(void* block) {
  if (!block) return;
  --liveBlocks;
  std::free(block);
}

}  // namespace ksposix

KSPOSIX_API long KsPosixLiveAllocations(void) { return ksposix::liveBlocks.load(); }

KSPOSIX_API unsigned long KsPosixAllocationCount(void) { return ksposix::attempts.load(); }

KSPOSIX_API void KsPosixFailAllocation(unsigned long nth, int persistent) {
  ksposix::failure.Arm(nth, persistent != 0);
}
