// The loaded shared objects behind module handles, shared by the library
// and resource functions.
#pragma once

#include <link.h>

#include "ks_posix/base.h"

namespace ksposix {

// The loaded object whose handle is `module`, or null when none is (a
// handle that was freed, or never was one). Null gives the executable.
link_map* FindLoadedModule(HMODULE module);

// The exported symbol `name` of `module` itself (not of a library it
// depends on), or null.
void* FindOwnSymbol(link_map* module, const char* name);

// Drops what the resource functions keep for a module that was unloaded.
void ForgetModuleResources(HMODULE module);

}  // namespace ksposix
