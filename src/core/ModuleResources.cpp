/*
 * Loads text from resourceModule through a fixed-size buffer but the icon from moduleHandle, so
 * switching language changes only the text.
 */
#include "ModuleResources.h"

#include <cstring>

#include "core/ModuleHandles.h"
#include "support/TaskMemory.h"

namespace {
constexpr WORD kProviderIcon = 146;
}  // namespace

void LoadResourceText(UINT id, WCHAR (&text)[kResourceTextSize]) {
  std::memset(text, 0, sizeof text);
  if (!resourceModule) return;
  int units = LoadStringW(resourceModule, id, text, kResourceTextSize);
  // Terminated at the length the system answered, whatever it left behind.
  if (units < 0) units = 0;
  // Keeps the terminator inside the array: 96 units would index one past the end, so 95 is used.
  if (units >= kResourceTextSize) units = kResourceTextSize - 1;
  text[units] = 0;
}

BSTR LoadResourceMessage(UINT id) {
  WCHAR text[kResourceTextSize];
  LoadResourceText(id, text);
  return ks::tvk::BstrAlloc(text);
}

HICON LoadProviderIcon() { return LoadIconA(moduleHandle, MAKEINTRESOURCEA(kProviderIcon)); }
