// The owners of the system handles the module closes, and of the counted
// wide strings it frees: one per kind, each a UniqueAny over the function
// that closes it.
#pragma once

#include <windows.h>

#include <cstdio>

#include "UniqueAny.h"

namespace ks::tvk {

struct RegistryKeyClose {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
// An open registry key.
using RegistryKey = UniqueAny<HKEY, RegistryKeyClose>;

struct LibraryClose {
  void operator()(HMODULE library) const noexcept { FreeLibrary(library); }
};
// A library this code loaded (one load count).
using LoadedLibrary = UniqueAny<HMODULE, LibraryClose>;

struct FindSearchClose {
  void operator()(HANDLE search) const noexcept { FindClose(search); }
};
struct InvalidHandleValue {
  static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; }
};
// A directory search from FindFirstFileA; INVALID_HANDLE_VALUE holds none.
using FindHandle = UniqueAny<HANDLE, FindSearchClose, InvalidHandleValue>;

struct SidFree {
  void operator()(PSID sid) const noexcept { FreeSid(sid); }
};
// A security identifier from AllocateAndInitializeSid.
using SidHandle = UniqueAny<PSID, SidFree>;

struct CFileClose {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open C run-time file.
using CFile = UniqueAny<std::FILE*, CFileClose>;

struct BstrFree {
  void operator()(BSTR text) const noexcept { SysFreeString(text); }
};
// A counted wide string (BSTR) the holder frees.
using OwnedBstr = UniqueAny<BSTR, BstrFree>;

}  // namespace ks::tvk
