/*
 * Passes widening conversions to the system, or, when built with KS_TEST_CONTROLS, to a
 * replacement if one is installed.
 */
#include "SystemConversion.h"

#if defined(KS_TEST_CONTROLS)
#include <atomic>

#include "ConversionHooks.h"
#endif

namespace ks::tvk::osdep {

#if defined(KS_TEST_CONTROLS)
namespace {
std::atomic<testing::MultiByteToWideCharFn> replacement{nullptr};
}  // namespace

namespace testing {
void SetMultiByteToWideChar(MultiByteToWideCharFn fn) { replacement.store(fn); }
}  // namespace testing
#endif

int CallMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR out,
                            int units) {
#if defined(KS_TEST_CONTROLS)
  // A single load serves both test and call, so a concurrent reset to null cannot come between
  // them.
  if (testing::MultiByteToWideCharFn fn = replacement.load())
    return fn(codePage, flags, text, bytes, out, units);
#endif
  return ::MultiByteToWideChar(codePage, flags, text, bytes, out, units);
}

}  // namespace ks::tvk::osdep
