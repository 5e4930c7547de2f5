// Test control of the widening conversion: only the test build of
// SystemConversion.cpp (KS_TEST_CONTROLS) defines it, so tests can make the
// system refuse a conversion with a chosen error.
#pragma once

#include <windows.h>

namespace ks::tvk::osdep::testing {

using MultiByteToWideCharFn = int(WINAPI*)(UINT, DWORD, LPCCH, int, LPWSTR, int);

// Installs `fn` in place of the system's MultiByteToWideChar; null restores
// the system's.
void SetMultiByteToWideChar(MultiByteToWideCharFn fn);

}  // namespace ks::tvk::osdep::testing
