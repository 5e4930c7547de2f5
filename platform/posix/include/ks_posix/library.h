// Loading libraries and resolving their entry points.
//
// A module handle is the loader's handle of a shared object (with glibc,
// its link map), so a module can find its own handle from an address inside
// it (GetModuleHandleExA) and it equals what LoadLibrary answered. Paths use
// '/' as the separator; a relative path containing '/' is taken from the
// current folder, and a bare name is looked for beside the executable first,
// then by the loader's own search.
#pragma once

#include "base.h"

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// `flags` are accepted and need no action: each library already finds its
// own dependencies in its folder (RPATH $ORIGIN). Failure gives null and
// ERROR_MOD_NOT_FOUND.
KSPOSIX_API HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags);
KSPOSIX_API HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
KSPOSIX_API HMODULE LoadLibraryA(LPCSTR path);
KSPOSIX_API HMODULE LoadLibraryW(LPCWSTR path);
KSPOSIX_API BOOL FreeLibrary(HMODULE module);

// Entry points by name only; a missing one gives null and
// ERROR_PROC_NOT_FOUND.
KSPOSIX_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// The full path of a loaded module (null: the executable). A path that does
// not fit is cut to size - 1 characters and terminated; the answer is then
// `size` with ERROR_INSUFFICIENT_BUFFER, as on Windows.
KSPOSIX_API DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);

// A loaded module by file name, compared without regard to ASCII case with
// or without its folder (null: the executable); no reference is taken.
KSPOSIX_API HMODULE GetModuleHandleA(LPCSTR name);
// By name as GetModuleHandleA, or with ..._FROM_ADDRESS the module that
// contains the address; a reference is taken unless ..._UNCHANGED_REFCOUNT.
KSPOSIX_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module);
