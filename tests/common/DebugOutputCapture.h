// Collects what the code under test writes to the debugger output
// (OutputDebugStringA), in both builds, until the end of the scope.
//
// On Windows a vectored exception handler takes the text from the
// exception that OutputDebugStringA raises for a debugger, and lets the call
// return. On Linux the Win32 layer is told to write the text to standard
// error, which is captured. One capture at a time.
#pragma once

#include <string>

namespace ks::testing {

class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // The text written since the capture began or since the last Take(); the
  // capture goes on.
  std::string Take();

 private:
#if defined(_WIN32)
  void* handler_ = nullptr;
#else
  bool hadSetting_ = false;
  std::string previousSetting_;
#endif
};

}  // namespace ks::testing
