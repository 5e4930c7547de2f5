// Code-page lookup by name.
#pragma once

#include <windows.h>

namespace ks::tvk::osdep {

// "" gives 0 (the system ANSI code page), "US-ASCII" 20127, "cp932" 932; the
// name is compared exactly. Any other name throws exception::InvalidLocale.
// A null name counts as "".
UINT _GetCodePageID(const char* name);

}  // namespace ks::tvk::osdep
