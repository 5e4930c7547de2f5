// The owners of the system handles the module closes, and of the texts it
// frees that the system or a host allocated: one per kind, each a UniqueAny
// over the function that closes it. The module allocator's block has its
// owner in ModuleMemory.h.
#pragma once

#include <windows.h>

#include <cstdio>

#include "UniqueAny.h"

namespace ks::tvk {

// The invalid value of the handle kinds that the system answers with
// INVALID_HANDLE_VALUE on failure.
struct InvalidHandleValue {
  static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; }
};

struct RegistryKeyClose {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
// An open registry key.
using RegistryKey = UniqueAny<HKEY, RegistryKeyClose>;

struct FindSearchClose {
  void operator()(HANDLE search) const noexcept { FindClose(search); }
};
// A directory search from FindFirstFileA; INVALID_HANDLE_VALUE holds none.
using FindHandle = UniqueAny<HANDLE, FindSearchClose, InvalidHandleValue>;

struct FileHandleClose {
  void operator()(HANDLE file) const noexcept { CloseHandle(file); }
};
// An open file from CreateFileA; INVALID_HANDLE_VALUE holds none.
using FileHandle = UniqueAny<HANDLE, FileHandleClose, InvalidHandleValue>;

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

struct TaskTextFree {
  void operator()(WCHAR* text) const noexcept { CoTaskMemFree(text); }
};
// A wide text in task memory that a host handed over (CoTaskMemFree).
using TaskText = UniqueAny<WCHAR*, TaskTextFree>;

struct LocalTextFree {
  void operator()(char* text) const noexcept { LocalFree(text); }
};
// A text the system allocated for the caller (FormatMessageA with
// FORMAT_MESSAGE_ALLOCATE_BUFFER), freed with LocalFree.
using SystemText = UniqueAny<char*, LocalTextFree>;

}  // namespace ks::tvk
