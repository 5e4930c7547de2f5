// The owner of one more kind of system handle, beside those of Handles.h:
// kernel handles (files, folders, tokens), closed with CloseHandle.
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

}  // namespace ks::tvk
