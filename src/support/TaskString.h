// String buffers whose storage is task memory, so that component-object code
// can hand them over or free them. TaskString holds narrow text in the
// system ANSI code page, TaskWString 16-bit wide text.
//
// Layout: `begin` is the first character, `end` the terminating NUL, `limit`
// is begin + capacity (the buffer holds capacity + 1 characters). Each
// object owns its buffer exclusively.
#pragma once

#include <windows.h>

#include <cstddef>

namespace ks::tvk {

class TaskString {
 public:
  TaskString();
  // A null text counts as "".
  TaskString(const char* text);  // NOLINT(google-explicit-constructor): texts read as strings
  TaskString(const TaskString& other);
  TaskString(TaskString&& other) noexcept;
  ~TaskString();

  // Assignment rule: a text longer than the capacity, or one that would
  // leave more than half of the buffer empty, reallocates the buffer to
  // exactly length + 1; otherwise the buffer is reused. On failure the
  // string keeps its previous buffer and content (std::bad_alloc).
  TaskString& operator=(const char* text);
  TaskString& operator=(const TaskString& other);
  // Converts with the system ANSI code page into a new buffer of exactly
  // length + 1, then frees the previous one; a null text counts as "".
  TaskString& operator=(const WCHAR* text);
  TaskString& operator=(TaskString&& other) noexcept;

  const char* c_str() const noexcept { return begin; }
  size_t length() const noexcept { return static_cast<size_t>(end - begin); }
  size_t capacity() const noexcept { return static_cast<size_t>(limit - begin); }

 private:
  void AssignBytes(const char* first, size_t length);
  void Destroy() noexcept;

  char* begin = nullptr;
  char* end = nullptr;
  char* limit = nullptr;
};

class TaskWString {
 public:
  TaskWString();
  // Converts with the system ANSI code page; a null text counts as "".
  explicit TaskWString(const char* text);
  TaskWString(const TaskWString&) = delete;
  TaskWString& operator=(const TaskWString&) = delete;
  TaskWString(TaskWString&& other) noexcept;
  ~TaskWString();

  const WCHAR* c_str() const noexcept { return begin; }
  size_t length() const noexcept { return static_cast<size_t>(end - begin); }
  size_t capacity() const noexcept { return static_cast<size_t>(limit - begin); }

 private:
  WCHAR* begin = nullptr;
  WCHAR* end = nullptr;
  WCHAR* limit = nullptr;
};

}  // namespace ks::tvk
