// The template heap's controls of this test executable, answered by the
// heap inside the test build of the module: the executable itself reads no
// template, so every count and failure of Allocator::Template is the
// module's. The module is loaded at the first control call (the shared
// main's first leak count, before any test) and stays loaded for the whole
// run, so that its heap's counts stand between tests; a ModuleHost over
// the same path shares that load.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "TestFolders.h"
#include "TestingModule.h"
#include "templatefile/TemplateHeapControls.h"

namespace ks::testing {

std::string TestingModulePath() {
  return ExecutableFolder() + "testing" + PathSeparator() + "ksGPIBpc.pce";
}

}  // namespace ks::testing

namespace {

using LiveBlocksFn = long(__cdecl*)();
using AllocationCountFn = unsigned long(__cdecl*)();
using FailAllocationFn = void(__cdecl*)(unsigned long, int);

struct ModuleHeap {
  LiveBlocksFn liveBlocks = nullptr;
  AllocationCountFn allocationCount = nullptr;
  FailAllocationFn failAllocation = nullptr;
};

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!fn) {
    std::fprintf(stderr, "the test module does not export %s\n", name);
    std::abort();
  }
  return fn;
}

// Loaded once; a test module that cannot be loaded ends the run, since
// every count of the template heap would be meaningless.
const ModuleHeap& Heap() {
  static const ModuleHeap heap = [] {
    const std::string path = ks::testing::TestingModulePath();
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      std::fprintf(stderr, "%s: cannot be loaded (error %lu)\n", path.c_str(),
                   static_cast<unsigned long>(GetLastError()));
      std::abort();
    }
    ModuleHeap resolved;
    resolved.liveBlocks = Resolve<LiveBlocksFn>(module, "ksTestingTemplateHeapLiveBlocks");
    resolved.allocationCount =
        Resolve<AllocationCountFn>(module, "ksTestingTemplateHeapAllocationCount");
    resolved.failAllocation =
        Resolve<FailAllocationFn>(module, "ksTestingTemplateHeapFailAllocation");
    return resolved;
  }();
  return heap;
}

}  // namespace

long TemplateHeap_LiveBlocks() noexcept { return Heap().liveBlocks(); }

unsigned long TemplateHeap_AllocationCount() noexcept { return Heap().allocationCount(); }

void TemplateHeap_FailAllocation(unsigned long nth, bool persistent) noexcept {
  Heap().failAllocation(nth, persistent ? 1 : 0);
}
