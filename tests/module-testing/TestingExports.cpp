// The controls of the template reader's heap inside the test build of the
// module, exported under C names so that a test host can resolve them with
// GetProcAddress. The shipped module has neither these functions nor the
// counters behind them.
#include <windows.h>

#include "templatefile/TemplateHeapControls.h"

#if defined(_WIN32)
// Exported by name through the module's .def file.
#define KS_TESTING_EXPORT
#else
#define KS_TESTING_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

KS_TESTING_EXPORT long __cdecl ksTestingTemplateHeapLiveBlocks() {
  return TemplateHeap_LiveBlocks();
}

KS_TESTING_EXPORT unsigned long __cdecl ksTestingTemplateHeapAllocationCount() {
  return TemplateHeap_AllocationCount();
}

KS_TESTING_EXPORT void __cdecl ksTestingTemplateHeapFailAllocation(unsigned long nth,
                                                                   int persistent) {
  TemplateHeap_FailAllocation(nth, persistent != 0);
}

}  // extern "C"
