// The module-wide handles.
#pragma once

#include <windows.h>

// The module's own handle, stored when the library is attached to the
// process; used to find the module's path and to load its icon.
extern HMODULE moduleHandle;

// The module that all resource strings are loaded from: a language
// satellite, or the module itself. Null until the expert's Register runs.
// Written without a lock: by Register, which the host calls before any
// copier needs a string.
extern HMODULE resourceModule;
