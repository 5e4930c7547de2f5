/*
 * Keeps narrow and wide text in task memory, each string with its own NUL-terminated buffer.
 * Construction and conversion build a buffer of exact size, while assignment of narrow text goes
 * through AssignBytes, which may reuse the present one. Code-page conversions arrive in module
 * memory and are copied across, because these classes release their buffers with CoTaskMemFree.
 */
#include "TaskString.h"

#include <cstring>
#include <utility>

#include "ModuleMemory.h"
#include "TaskMemory.h"
#include "WideText.h"
#include "support/osdep/AnsiToWide.h"

namespace ks::tvk {

namespace {

// A fresh task-memory buffer holding [first, first + length) and a NUL.
char* CopyToTaskMemory(const char* first, size_t length) {
  char* buffer = static_cast<char*>(TaskAllocOrThrow(length + 1));
  if (length) std::memcpy(buffer, first, length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace

TaskString::TaskString() : TaskString(static_cast<const char*>(nullptr)) {}

TaskString::TaskString(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  begin = CopyToTaskMemory(text, length);
  end = limit = begin + length;
}

TaskString::TaskString(const TaskString& other) {
  // A moved-from source has three null pointers, so its length is 0 and the copy is an empty text
  // with its own buffer.
  const size_t length = other.length();
  begin = CopyToTaskMemory(other.begin, length);
  end = limit = begin + length;
}

// The source is left without a buffer: its c_str() answers null, not an empty text.
TaskString::TaskString(TaskString&& other) noexcept
    : begin(std::exchange(other.begin, nullptr)),
      end(std::exchange(other.end, nullptr)),
      limit(std::exchange(other.limit, nullptr)) {}

TaskString::~TaskString() { Destroy(); }

void TaskString::Destroy() noexcept {
  if (begin) CoTaskMemFree(begin);
  // Clearing the pointers makes a repeated call harmless and keeps length and capacity at 0.
  begin = end = limit = nullptr;
}

TaskString& TaskString::operator=(const char* text) {
  AssignBytes(text ? text : "", text ? std::strlen(text) : 0);
  return *this;
}

TaskString& TaskString::operator=(const TaskString& other) {
  AssignBytes(other.begin, other.length());
  return *this;
}

TaskString& TaskString::operator=(TaskString&& other) noexcept {
  if (this != &other) {
    Destroy();
    begin = std::exchange(other.begin, nullptr);
    end = std::exchange(other.end, nullptr);
    limit = std::exchange(other.limit, nullptr);
  }
  return *this;
}

void TaskString::AssignBytes(const char* first, size_t length) {
  // Covers self-assignment: the text already stands at the front of this buffer.
  if (first == begin) return;
  const size_t capacity = this->capacity();
  // A text that lies inside this buffer is moved to its front before the
  // buffer may be reallocated, so it is never read after being freed.
  if (begin && first > begin && first <= end) {
    std::memmove(begin, first, length);
    first = begin;
  }
  // With capacity 10, a length of 11 grows the buffer and a length of 4 shrinks it (8 < 10), while
  // 5 to 10 reuse it.
  if (length > capacity || 2 * length < capacity) {
    char* resized = static_cast<char*>(TaskReallocOrThrow(begin, length + 1));
    // The reallocation carried a text moved to the front along with the block, so the pointer must
    // follow it; the copy below is then skipped.
    if (first == begin) first = resized;
    begin = resized;
    limit = begin + length;
  }
  if (first != begin) std::memcpy(begin, first, length);
  begin[length] = '\0';
  end = begin + length;
}

TaskString& TaskString::operator=(const WCHAR* text) {
  const WCHAR* first = text ? text : WSTR("");
  char* narrowBegin = nullptr;
  char* narrowEnd = nullptr;
  osdep::WideToAnsi(first, first + WideLength(first), "", &narrowBegin, &narrowEnd);
  // Owns the converted text, so it goes back to the module's allocator even when the task-memory
  // copy throws.
  ModuleBlock narrow(narrowBegin);
  const size_t length = static_cast<size_t>(narrowEnd - narrowBegin);
  char* buffer = CopyToTaskMemory(narrowBegin, length);
  // The old buffer goes only once the new one is filled, so a throw above leaves the string as it
  // was.
  Destroy();
  begin = buffer;
  end = limit = begin + length;
  return *this;
}

TaskWString::TaskWString() : TaskWString(nullptr) {}

TaskWString::TaskWString(const char* text) {
  const char* first = text ? text : "";
  WCHAR* wideBegin = nullptr;
  WCHAR* wideEnd = nullptr;
  osdep::AnsiToWide(first, first + std::strlen(first), "", &wideBegin, &wideEnd);
  ModuleBlock wide(wideBegin);
  const size_t count = static_cast<size_t>(wideEnd - wideBegin);
  // Sizes are in bytes here: 3 units and the terminator take 8.
  begin = static_cast<WCHAR*>(TaskAllocOrThrow((count + 1) * sizeof(WCHAR)));
  if (count) std::memcpy(begin, wideBegin, count * sizeof(WCHAR));
  begin[count] = 0;
  end = limit = begin + count;
}

TaskWString::TaskWString(TaskWString&& other) noexcept
    : begin(std::exchange(other.begin, nullptr)),
      end(std::exchange(other.end, nullptr)),
      limit(std::exchange(other.limit, nullptr)) {}

TaskWString::~TaskWString() {
  if (begin) CoTaskMemFree(begin);
  begin = nullptr;
}

}  // namespace ks::tvk
