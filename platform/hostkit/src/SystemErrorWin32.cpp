/*
 * Turns the calling thread's last Win32 error into a status and a readable reason, or throws it as
 * Failure.
 */
#include "hostkit/SystemError.h"

#include "hostkit/Failure.h"

namespace hostkit {

SystemError LastSystemError() {
  // Taken first, because FormatMessageA may itself change the last error.
  const DWORD code = GetLastError();
  // The system's own words, then the number, which is what people search for.
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  // Both tests see the reason before the append: code 5 gives "Access is denied (Windows error
  // 5)", or "Windows error 5" without system text.
  reason += (reason.empty() ? "Windows error " : " (Windows error ") + std::to_string(code) +
            (reason.empty() ? "" : ")");
  // HRESULT_FROM_WIN32(0) would be S_OK, a success.
  return SystemError{code == 0 ? E_FAIL : HRESULT_FROM_WIN32(code), reason};
}

void FailWithError(const SystemError& error, const std::string& what) {
  throw Failure(error.status, what + ": " + error.reason);
}

void FailWithLastError(const std::string& what) { FailWithError(LastSystemError(), what); }

}  // namespace hostkit
