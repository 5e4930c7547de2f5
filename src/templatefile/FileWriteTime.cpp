/*
 * Looks the path up as a directory search, so the file itself is never opened, and joins the two
 * time halves into one 64-bit number.
 */
#include <windows.h>

#include "TemplateInternals.h"
#include "support/Handles.h"

int32_t GetFileWriteTime(const char* path, uint64_t* time) noexcept {
  if (!path || path[0] == '\0') return TPL_E_EMPTY_PATH;
  WIN32_FIND_DATAA found;
  const ks::tvk::FindHandle search(FindFirstFileA(path, &found));
  if (!search) return TPL_E_NO_FILE;
  if (time)
    *time = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
            found.ftLastWriteTime.dwLowDateTime;
  return TPL_OK;
}
