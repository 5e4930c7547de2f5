#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ks_posix/debug.h"

KSPOSIX_API void OutputDebugStringA(LPCSTR text) {
  const char* setting = std::getenv("KSPOSIX_DEBUG_OUTPUT");
  if (!text || !setting || !*setting || std::strcmp(setting, "0") == 0) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}
