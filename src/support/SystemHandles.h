// Owners of two more kinds of system handle, beside those of Handles.h:
// kernel handles (files, folders, tokens), closed with CloseHandle, and
// blocks the system hands out in local memory (security descriptors),
// freed with LocalFree.
#pragma once

#include <windows.h>

#include "UniqueAny.h"

namespace ks::tvk {

struct KernelHandleClose {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
struct InvalidKernelHandle {
  static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; }
};
// A handle of CreateFileA or OpenProcessToken; INVALID_HANDLE_VALUE holds
// none.
using KernelHandle = UniqueAny<HANDLE, KernelHandleClose, InvalidKernelHandle>;

struct LocalMemoryFree {
  void operator()(void* block) const noexcept { LocalFree(block); }
};
// A block in local memory that the system allocated for the caller.
using LocalMemory = UniqueAny<void*, LocalMemoryFree>;

}  // namespace ks::tvk
