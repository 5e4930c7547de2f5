#include "TaskMemoryCounters.h"

#include <windows.h>

#if defined(_WIN32)
#include <objidl.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "FailureSwitch.h"
#else
#include <ks_posix/testing.h>
#endif

namespace ks::testing {

#if defined(_WIN32)
namespace {

// A malloc spy that sees every call of the task allocator once registered:
// it counts the blocks it saw handed out and taken back, counts allocation
// attempts, and fails the armed attempt by answering a size of 0.
//
// Blocks allocated before registration arrive unspied (fSpyed false) and
// are not counted when freed. Wine drops a block from its list of spied
// blocks when a reallocation of it fails, although the block lives on; the
// spy remembers such blocks itself, so that their free still counts.
class CountingSpy final : public IMallocSpy {
 public:
  CountingSpy() : pendingSlot_(TlsAlloc()) {}

  // Registers the spy; false when the allocator refuses it.
  bool Register() {
    if (FAILED(CoRegisterMallocSpy(this))) return false;
    ProbeZeroReallocation();
    return true;
  }

  long Live() const { return live_.load(); }
  unsigned long Attempts() const { return attempts_.load(); }
  void Arm(unsigned long nth, bool persistent) { failure_.Arm(nth, persistent); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives for the whole process: the allocator may call it until the end.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override {
    // A zero-size allocation cannot be made to fail, so it is no attempt.
    if (size == 0) return 0;
    ++attempts_;
    return failure_.ShouldFail() ? 0 : size;
  }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    if (block) ++live_;
    return block;
  }

  void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
    if (!block) return block;
    sawFollowUp_ = true;
    const bool kept = TakeKept(block);
    if (spied || kept) --live_;
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}

  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** request,
                                      BOOL spied) override {
    *request = block;
    const bool counted = block && (TakeKept(block) || spied);
    if (size == 0) {
      // A reallocation to size 0 frees the block.
      if (block && !probing_) {
        if (freesZeroReallocations_) {
          // Wine's allocator reads the spy's 0 as a forced failure and
          // keeps the block; the spy frees it, so that the call still
          // frees, and counts it in PreFree.
          if (counted) Keep(block);
          CoTaskMemFree(block);
        } else if (counted) {
          --live_;
        }
      }
      return 0;
    }
    ++attempts_;
    if (failure_.ShouldFail()) {
      if (counted) Keep(block);
      return 0;
    }
    TlsSetValue(pendingSlot_, counted ? block : nullptr);
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override {
    sawFollowUp_ = true;
    void* old = TlsGetValue(pendingSlot_);
    TlsSetValue(pendingSlot_, nullptr);
    if (block) {
      ++live_;
      if (old) --live_;
    } else if (old) {
      Keep(old);  // the allocator failed on its own; the old block lives on
    }
    return block;
  }

  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int answer) override { return answer; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  // Finds out whether the allocator frees a block reallocated to size 0
  // once the spy has answered 0: an allocator that goes on calls the spy
  // again; one that does not has returned null and kept the block.
  void ProbeZeroReallocation() {
    void* block = CoTaskMemAlloc(1);
    if (!block) return;
    probing_ = true;
    sawFollowUp_ = false;
    CoTaskMemRealloc(block, 0);
    probing_ = false;
    if (!sawFollowUp_) {
      freesZeroReallocations_ = true;
      CoTaskMemFree(block);
    }
    // The probe's block is not one of the tests'.
    live_.store(0);
  }

  void Keep(void* block) {
    std::lock_guard<std::mutex> lock(keptMutex_);
    kept_.insert(block);
  }
  bool TakeKept(void* block) {
    std::lock_guard<std::mutex> lock(keptMutex_);
    return kept_.erase(block) != 0;
  }

  std::atomic<long> live_{0};
  std::atomic<unsigned long> attempts_{0};
  ksplatform::FailureSwitch failure_;
  // Per thread: the counted block whose reallocation is under way.
  const DWORD pendingSlot_;
  // Blocks that survived a failed reallocation.
  std::mutex keptMutex_;
  std::unordered_set<void*> kept_;
  std::atomic<bool> probing_{false};
  std::atomic<bool> sawFollowUp_{false};
  std::atomic<bool> freesZeroReallocations_{false};
};

// Never destroyed: blocks are freed through the spy up to the process's end.
CountingSpy* spy = nullptr;

}  // namespace

void InstallTaskMemoryCounters() {
  if (spy) return;
  // BSTRs reach the task allocator only with the system's BSTR cache off;
  // with it on, a cached string would count as a leak.
  char setting[8] = {};
  if (GetEnvironmentVariableA("OANOCACHE", setting, sizeof setting) == 0 || setting[0] == '0') {
    std::fprintf(stderr,
                 "task memory is not counted: set OANOCACHE=1 so that BSTRs bypass the cache\n");
    return;
  }
  CountingSpy* candidate = new CountingSpy;
  if (!candidate->Register()) {
    std::fprintf(stderr, "task memory is not counted: CoRegisterMallocSpy refused the spy\n");
    delete candidate;
    return;
  }
  spy = candidate;
}

long LiveTaskAllocations() { return spy ? spy->Live() : 0; }
unsigned long TaskAllocationAttempts() { return spy ? spy->Attempts() : 0; }
bool CanInjectTaskAllocations() { return spy != nullptr; }
void FailTaskAllocation(unsigned long nth, bool persistent) {
  if (spy) spy->Arm(nth, persistent);
}
#else
void InstallTaskMemoryCounters() {}
long LiveTaskAllocations() { return KsPosixLiveAllocations(); }
unsigned long TaskAllocationAttempts() { return KsPosixAllocationCount(); }
bool CanInjectTaskAllocations() { return true; }
void FailTaskAllocation(unsigned long nth, bool persistent) {
  KsPosixFailAllocation(nth, persistent ? 1 : 0);
}
#endif

}  // namespace ks::testing
