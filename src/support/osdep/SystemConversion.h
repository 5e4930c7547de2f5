// The system's widening conversion, through one door. A test build of this
// unit lets tests put a refusing conversion in its place (ConversionHooks.h);
// the shipped module calls the system directly.
#pragma once

#include <windows.h>

namespace ks::tvk::osdep {

int CallMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR out,
                            int units);

}  // namespace ks::tvk::osdep
