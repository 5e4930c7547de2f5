/*
 * Converts between narrow text in a code page and 16-bit wide text. AnsiToWide and WideToAnsi
 * first ask the system for the size, then allocate from the module's allocator, convert and
 * terminate. NarrowIntoBuffer writes to the caller's buffer instead and, when the text is too
 * long, searches for the longest beginning that fits.
 */
#include "AnsiToWide.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "support/Exceptions.h"
#include "support/ModuleMemory.h"
#include "CodePage.h"
#include "SystemConversion.h"
#include "WinError.h"

namespace ks::tvk::osdep {

namespace {

void* AllocateOrThrow(size_t bytes) {
  void* block = ModuleAlloc(bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

// The system entry points take int lengths.
int CheckedLength(ptrdiff_t length) {
  if (length < 0 || length > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    KS_THROW(WinError());
  }
  return static_cast<int>(length);
}

}  // namespace

void AnsiToWide(const char* first, const char* last, const char* codePage, WCHAR** outBegin,
                WCHAR** outEnd) {
  const UINT cp = _GetCodePageID(codePage);
  // The system call refuses a length of 0, so an empty range gets its one-unit buffer here instead
  // of an error.
  if (first == last) {
    WCHAR* buffer = static_cast<WCHAR*>(AllocateOrThrow(sizeof(WCHAR)));
    buffer[0] = 0;
    *outBegin = *outEnd = buffer;
    return;
  }
  const int bytes = CheckedLength(last - first);
  const int units = CallMultiByteToWideChar(cp, 0, first, bytes, nullptr, 0);
  if (units == 0) KS_THROW(WinError());
  // Two bytes for each unit plus the terminator: 3 units take 8 bytes. The owner frees the buffer
  // if the second conversion fails.
  ModuleBlock block(AllocateOrThrow(2 * static_cast<size_t>(units) + 2));
  WCHAR* buffer = static_cast<WCHAR*>(block.get());
  if (CallMultiByteToWideChar(cp, 0, first, bytes, buffer, units) == 0) KS_THROW(WinError());
  buffer[units] = 0;
  *outBegin = static_cast<WCHAR*>(block.release());
  *outEnd = buffer + units;
}

void WideToAnsi(const WCHAR* first, const WCHAR* last, const char* codePage, char** outBegin,
                char** outEnd) {
  const UINT cp = _GetCodePageID(codePage);
  int bytes = 0;
  int units = 0;
  if (first != last) {
    units = CheckedLength(last - first);
    bytes = WideCharToMultiByte(cp, 0, first, units, nullptr, 0, nullptr, nullptr);
  }
  char* buffer = static_cast<char*>(AllocateOrThrow(static_cast<size_t>(bytes) + 1));
  if (bytes > 0) WideCharToMultiByte(cp, 0, first, units, buffer, bytes, nullptr, nullptr);
  buffer[bytes] = '\0';
  *outBegin = buffer;
  *outEnd = buffer + bytes;
}

int NarrowIntoBuffer(const WCHAR* text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!text || text[0] == 0) return 0;
  // Length -1 includes the terminator in the count: "abc" gives 4, and 3 is answered.
  const int written = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr);
  if (written > 0) {
    buffer[written - 1] = '\0';
    return written - 1;
  }
  buffer[0] = '\0';
  // Only a buffer store stands between the conversion and this read, so the error is still the
  // conversion's own.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  // The whole text does not fit: keep the longest beginning of whole
  // characters (never half a surrogate pair; each unit narrows to whole
  // narrow characters) whose narrow form fits with its terminator.
  const int units = static_cast<int>(std::char_traits<WCHAR>::length(text));
  const auto fits = [&](int prefix) {
    if (prefix == 0) return true;
    const int need = WideCharToMultiByte(CP_ACP, 0, text, prefix, nullptr, 0, nullptr, nullptr);
    return need > 0 && need <= size - 1;
  };
  int low = 0;
  int high = units;
  while (low < high) {
    // Rounding up keeps the search moving: low 2 and high 3 give mid 3, where rounding down would
    // give 2 forever.
    const int mid = low + (high - low + 1) / 2;
    if (fits(mid))
      low = mid;
    else
      high = mid - 1;
  }
  // A last unit in this range is the first half of a pair whose second half was cut off, so it is
  // dropped too.
  if (low > 0 && text[low - 1] >= 0xD800 && text[low - 1] <= 0xDBFF) --low;
  int cut = 0;
  // With size 1 no unit fits and the call is skipped; an output size of 0 would only ask for the
  // length.
  if (low > 0) cut = WideCharToMultiByte(CP_ACP, 0, text, low, buffer, size - 1, nullptr, nullptr);
  if (cut < 0) cut = 0;
  buffer[cut] = '\0';
  return cut;
}

}  // namespace ks::tvk::osdep
