/*
 * Gathers debugger text in one of two ways, picked at compile time. The Windows half installs a
 * handler that appends to one process-wide string, under a mutex because the handler runs on
 * whichever thread raised the exception. The other half sets an environment variable and reads
 * standard error through gtest's capture.
 */
#include "DebugOutputCapture.h"

#include <gtest/gtest.h>
#include <windows.h>

#if defined(_WIN32)
#include <mutex>
#else
#include <cstdlib>
#endif

namespace ks::testing {

#if defined(_WIN32)

namespace {

std::mutex capturedMutex;
std::string captured;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length
// (terminator included) and address; continuing tells it that a debugger
// took the text.
LONG CALLBACK TakeDebugText(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  if (text && length > 0) {
    std::lock_guard<std::mutex> lock(capturedMutex);
    // The length includes the terminator: "abc" arrives as 4 and 3 characters are appended. The
    // check for length > 0 keeps the subtraction from wrapping.
    captured.append(text, length - 1);
  }
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
  Take();
  handler_ = AddVectoredExceptionHandler(1, TakeDebugText);
  EXPECT_NE(handler_, nullptr);
}

DebugOutputCapture::~DebugOutputCapture() {
  if (handler_) RemoveVectoredExceptionHandler(handler_);
  Take();
}

std::string DebugOutputCapture::Take() {
  std::lock_guard<std::mutex> lock(capturedMutex);
  std::string text;
  text.swap(captured);
  return text;
}

#else

namespace {
constexpr char kSetting[] = "KSPOSIX_DEBUG_OUTPUT";
}  // namespace

DebugOutputCapture::DebugOutputCapture() {
  const char* previous = std::getenv(kSetting);
  hadSetting_ = previous != nullptr;
  // A std::string cannot be built from null, so hadSetting_ alone tells an unset variable from an
  // empty one.
  previousSetting_ = previous ? previous : "";
  setenv(kSetting, "1", 1);
  ::testing::internal::CaptureStderr();
}

DebugOutputCapture::~DebugOutputCapture() {
  ::testing::internal::GetCapturedStderr();
  if (hadSetting_)
    setenv(kSetting, previousSetting_.c_str(), 1);
  else
    unsetenv(kSetting);
}

std::string DebugOutputCapture::Take() {
  // Reading ends gtest's capture, so a new one starts at once; the destructor also needs one to
  // end.
  std::string text = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  return text;
}

#endif

}  // namespace ks::testing
