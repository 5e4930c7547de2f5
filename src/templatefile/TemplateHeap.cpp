/*
 * Passes each request to the C run-time heap. With KS_TEST_CONTROLS a request is first counted as
 * an attempt and refused if a failure is armed for it; without it the two hooks are empty. The
 * live count changes when a block is made or freed, so a reallocation leaves it alone.
 */
#include "TemplateHeap.h"

#include <cstdlib>

#if defined(KS_TEST_CONTROLS)
#include <atomic>

#include "FailureSwitch.h"
#include "TemplateHeapControls.h"

namespace {

std::atomic<long> liveBlocks{0};
std::atomic<unsigned long> attempts{0};
ksplatform::FailureSwitch failure;

// Counts one attempt; true when the test asked for it to fail.
bool RefuseAttempt() noexcept {
  ++attempts;
  return failure.ShouldFail();
}
void CountBlock(long delta) noexcept { liveBlocks += delta; }

}  // namespace

long TemplateHeap_LiveBlocks() noexcept { return liveBlocks.load(); }

unsigned long TemplateHeap_AllocationCount() noexcept { return attempts.load(); }

void TemplateHeap_FailAllocation(unsigned long nth, bool persistent) noexcept {
  failure.Arm(nth, persistent);
}
#else
namespace {
constexpr bool RefuseAttempt() noexcept { return false; }
constexpr void CountBlock(long) noexcept {}
}  // namespace
#endif

void* TemplateHeap_Alloc(size_t bytes) noexcept {
  if (RefuseAttempt()) return nullptr;
  // malloc(0) may answer null, which a caller would take for exhausted memory.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block) CountBlock(1);
  return block;
}

void* TemplateHeap_Realloc(void* block, size_t bytes) noexcept {
  if (!block) return TemplateHeap_Alloc(bytes);
  if (RefuseAttempt()) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void TemplateHeap_Free(void* block) noexcept {
  if (!block) return;
  CountBlock(-1);
  std::free(block);
}
