/*
 * Wraps the system's task-memory and BSTR calls; the variants differ in whether a failed
 * allocation comes back as null or as TaskBadAlloc.
 */
#include "TaskMemory.h"

namespace ks::tvk {

const char* TaskBadAlloc::what() const noexcept { return "bad allocation"; }

void* TaskAllocOrThrow(size_t bytes) {
  void* block = CoTaskMemAlloc(bytes);
  if (!block) throw TaskBadAlloc();
  return block;
}

void* TaskReallocOrThrow(void* block, size_t bytes) {
  void* grown = CoTaskMemRealloc(block, bytes);
  // Resizing a held block to zero bytes frees it and returns null, which is no failure.
  if (!grown && bytes != 0) throw TaskBadAlloc();
  return grown;
}

void* TaskAllocOrNull(size_t bytes) {
  if (bytes == 0xFFFFFFFFu) return nullptr;
  return CoTaskMemAlloc(bytes);
}

void TaskFreeIfPresent(void* block) {
  if (block) CoTaskMemFree(block);
}

void TaskFree(void* block) { CoTaskMemFree(block); }

BSTR BstrAlloc(const OLECHAR* text) { return SysAllocString(text); }

BSTR BstrAllocOrThrow(const OLECHAR* text) {
  // SysAllocString also answers null for null text, so only past this check does null mean
  // failure.
  if (!text) return nullptr;
  const BSTR copy = SysAllocString(text);
  if (!copy) throw TaskBadAlloc();
  return copy;
}

void BstrFreeHeld(BSTR* slot) { SysFreeString(*slot); }

UINT BstrLen(BSTR text) { return text ? SysStringLen(text) : 0; }

}  // namespace ks::tvk
