#include "WinError.h"

#include <cstring>

#include "support/Handles.h"

namespace ks::tvk::osdep {

const char* OSException::what() const noexcept { return message.c_str(); }

int32_t OSException::status() const noexcept { return 42; }

uint32_t OSException::errorNumber() const noexcept { return error; }

WinError::WinError(DWORD lastError) {
  error = lastError;
  FormatMessageText();
}

void WinError::FormatMessageText() {
  SystemText text;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
      nullptr, error, 0, reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
  if (length == 0 || !text) return;
  // System texts end with a full stop and CR LF: the text ends one
  // character before the first carriage return. A text that starts with a
  // carriage return becomes empty.
  if (char* cr = std::strchr(text.get(), '\r')) {
    if (cr > text.get())
      cr[-1] = '\0';
    else
      cr[0] = '\0';
  }
  const TaskString formatted(text.get());
  message = formatted;
}

int32_t WinError::status() const noexcept {
  switch (error) {
    case 0: return 0;
    case 2:
    case 3:
    case 15: return 7;
    case 4: return 11;
    case 5: return static_cast<int32_t>(0x80070005u);
    case 6:
    case 87: return 1;
    case 8:
    case 14: return 2;
    case 11: return 23;
    case 16:
    case 19:
    case 32:
    case 33: return 8;
    case 20: return 37;
    case 23: return -508;
    case 38: return 4;
    case 39: return 9;
    case 80: return -98;
    default: return OSException::status();
  }
}

}  // namespace ks::tvk::osdep
