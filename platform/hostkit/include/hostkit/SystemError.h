// The system's error of a failed call as the host reports it: a status (the
// Win32 code of the same failure) and a reason in words. One small file
// per system says how (SystemErrorPosix.cpp, SystemErrorWin32.cpp).
#pragma once

#include <windows.h>

#include <string>

namespace hostkit {

struct SystemError {
  HRESULT status;
  std::string reason;  // "Permission denied", "Windows error 5"
};

// The error of the call that just failed (errno natively, GetLastError on
// Windows), read at once.
SystemError LastSystemError();

#if !defined(_WIN32)
// The status and reason of an errno value.
SystemError ErrnoError(int code);
#endif

// Throws the last system error as a Failure whose text is `what` and the
// reason ("<what>: <reason>").
[[noreturn]] void FailWithLastError(const std::string& what);
[[noreturn]] void FailWithError(const SystemError& error, const std::string& what);

}  // namespace hostkit
