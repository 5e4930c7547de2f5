// Debugger output: on Linux standard error, only when asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

namespace {

#if !defined(_WIN32)
TEST(DebugOutput, GoesToStandardErrorOnlyWhenAsked) {
  // The variable may be set where the tests run, so the quiet case starts by removing it.
  unsetenv("KSPOSIX_DEBUG_OUTPUT");
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("quiet\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // Being set is not enough: "0" still means off. The variable changes between calls in one
  // process, so its value cannot be kept from the first call.
  setenv("KSPOSIX_DEBUG_OUTPUT", "0", 1);
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("still quiet\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  setenv("KSPOSIX_DEBUG_OUTPUT", "1", 1);
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("Failed RegOpenKeyEx()\n");
  // A null text adds nothing to what was captured.
  OutputDebugStringA(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed RegOpenKeyEx()\n");
  unsetenv("KSPOSIX_DEBUG_OUTPUT");
}
#endif

}  // namespace
