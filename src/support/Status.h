// How failures travel inside the module and leave it.
//
// Inside, a failure is a thrown status (an HRESULT, the 32-bit `long` of the
// Windows build). At every method a host calls, CallBoundary turns a thrown
// status back into its value and any other exception into E_FAIL, so no
// exception ever reaches the host.
#pragma once

#include <windows.h>

namespace ks::tvk {

// Throws `status` as the module's thrown status type.
[[noreturn]] void ThrowStatus(HRESULT status);

// Returns `status` unchanged when it is a success; throws it otherwise. The
// argument is evaluated once.
inline HRESULT ThrowIfFailed(HRESULT status) {
  if (FAILED(status)) ThrowStatus(status);
  return status;
}

// Runs `body` (returning HRESULT) and answers its status; a thrown status
// gives its value, anything else thrown gives E_FAIL.
template <typename Body>
HRESULT CallBoundary(Body&& body) noexcept {
  try {
    return body();
  } catch (HRESULT status) {
    return status;
  } catch (...) {
    return E_FAIL;
  }
}

// For the functions that answer a value rather than a status (a found item
// or null, true or false): runs `body` and answers what it answers; any
// exception gives `fallback`, so nothing leaves the function.
template <typename T, typename Body>
T CallOrFallback(T fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace ks::tvk
