/*
 * Keeps process-wide counts around malloc and free, and asks the failure switch once per
 * allocation, before malloc is reached.
 */
#include "CountedHeap.h"

#include <atomic>
#include <cstdlib>

#include "FailureSwitch.h"

namespace brivtel {

namespace {

std::atomic<long> liveBlocks{0};
std::atomic<unsigned long> attempts{0};
ksplatform::FailureSwitch failure;

}  // namespace

void* CountedHeap::Allocate(size_t size) {
  ++attempts;
  // A size of 0 asks for 1 byte: malloc(0) may return null, which would be thrown as bad_alloc.
  void* block = failure.ShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  ++liveBlocks;
  return block;
}

void CountedHeap::Free(void* block) {
  if (!block) return;
  --liveBlocks;
  std::free(block);
}

long CountedHeap::LiveBlocks() { return liveBlocks.load(); }

unsigned long CountedHeap::Attempts() { return attempts.load(); }

void CountedHeap::FailAllocation(unsigned long nth, bool persistent) {
  failure.Arm(nth, persistent);
}

}  // namespace brivtel
