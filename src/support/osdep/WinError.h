// Operating-system failures as exceptions.
#pragma once

#include <windows.h>

#include <cstdint>

#include "support/Exceptions.h"
#include "support/TaskString.h"

namespace ks::tvk::osdep {

class OSException : public exception::Exception {
 public:
  OSException() = default;
  // Copies make their own copy of the message (std::bad_alloc when it
  // cannot be allocated).
  OSException(const OSException& other) = default;
  OSException(OSException&& other) noexcept = default;
  ~OSException() override = default;

  const char* what() const noexcept override;
  int32_t status() const noexcept override;
  virtual uint32_t errorNumber() const noexcept;

  TaskString message{"Unknown error"};
  uint32_t error = 0;
};

// A failed Windows call. Built on the failing thread right after the call:
// it reads the thread's last error and the system's text for it.
class WinError : public OSException {
 public:
  // `lastError` is read before anything else is built, so no allocation
  // made while building can overwrite it.
  explicit WinError(DWORD lastError = GetLastError());
  WinError(const WinError& other) = default;
  WinError(WinError&& other) noexcept = default;

  int32_t status() const noexcept override;

 private:
  void FormatMessageText();
};

}  // namespace ks::tvk::osdep
