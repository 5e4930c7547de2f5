// Thin wrappers over task memory (CoTaskMem*) and counted wide strings
// (BSTR), the two kinds of memory exchanged with a host.
#pragma once

#include <windows.h>

#include <cstddef>
#include <new>

namespace ks::tvk {

// CoTaskMemAlloc; throws std::bad_alloc ("bad allocation") on null.
void* TaskAllocOrThrow(size_t bytes);
// CoTaskMemRealloc; throws std::bad_alloc on null unless `bytes` is 0. The
// block is unchanged when it throws.
void* TaskReallocOrThrow(void* block, size_t bytes);
// CoTaskMemAlloc, null on failure; 0xFFFFFFFF bytes gives null without
// asking the system.
void* TaskAllocOrNull(size_t bytes);
// CoTaskMemFree when `block` is not null.
void TaskFreeIfPresent(void* block);
// CoTaskMemFree unconditionally.
void TaskFree(void* block);

// SysAllocString: a counted copy of a NUL-terminated text; null on failure
// (and for a null text).
BSTR BstrAlloc(const OLECHAR* text);
// BstrAlloc for a text the caller must get whole: throws TaskBadAlloc when
// a text that exists cannot be copied; null for null.
BSTR BstrAllocOrThrow(const OLECHAR* text);
// SysFreeString(*slot); the slot is left for the caller to clear.
void BstrFreeHeld(BSTR* slot);
// SysStringLen, 0 for null.
UINT BstrLen(BSTR text);

// The bad_alloc that the task-memory wrappers throw, with the text
// "bad allocation" in both builds.
class TaskBadAlloc : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

}  // namespace ks::tvk
