#include <cstring>

#include "ClassifyLine.h"
#include "TextRules.h"

namespace {

void CopyRange(char* out, const char* first, const char* last) {
  const size_t length = static_cast<size_t>(last - first);
  std::memcpy(out, first, length);
  out[length] = '\0';
}

}  // namespace

int32_t ClassifyLine(const char* line, char* sectionName, char* key, char* value) noexcept {
  const char* p = SkipSpace(line);
  if (*p == ';') return kLineComment;
  if (*p == '[') {
    const char* name = SkipSpace(p + 1);
    const char* close = std::strchr(name, ']');
    if (!close) return kLineIgnored;
    const char* end = TrimEnd(name, close);
    if (end == name) return kLineIgnored;
    CopyRange(sectionName, name, end);
    return kLineSection;
  }
  const char* equals = std::strchr(p, '=');
  if (!equals) return kLineIgnored;
  const char* keyEnd = TrimEnd(p, equals);
  if (keyEnd == p) return kLineIgnored;
  const char* valueStart = SkipSpace(equals + 1);
  const char* valueEnd = TrimEnd(valueStart, valueStart + std::strlen(valueStart));
  CopyRange(key, p, keyEnd);
  CopyRange(value, valueStart, valueEnd);
  return valueEnd == valueStart ? kLineEmptyValue : kLineEntry;
}
