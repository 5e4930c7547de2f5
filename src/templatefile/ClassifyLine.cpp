/*
 * Sorts a template line into comment, section, entry or ignored text. ClassifyLineParts finds the
 * parts as pointers into the line itself, so they last only as long as it does; ClassifyLine
 * copies them into the caller's buffers.
 */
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

int32_t ClassifyLineParts(const char* line, size_t length, LineParts* parts) noexcept {
  const char* end = line + length;
  // The NUL after the line stops the skip.
  const char* p = SkipSpace(line);
  if (*p == ';') return kLineComment;
  if (*p == '[') {
    const char* name = SkipSpace(p + 1);
    const char* close =
        static_cast<const char*>(std::memchr(name, ']', static_cast<size_t>(end - name)));
    // A line opening with '[' but lacking ']' is ignored, even if it contains '='.
    if (!close) return kLineIgnored;
    const char* nameEnd = TrimEnd(name, close);
    if (nameEnd == name) return kLineIgnored;
    parts->first = name;
    parts->last = nameEnd;
    return kLineSection;
  }
  // The first '=' divides the line, so "a=b=c" has key "a" and value "b=c".
  const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
  if (!equals) return kLineIgnored;
  const char* keyEnd = TrimEnd(p, equals);
  // A line such as "=5" has no key and is ignored.
  if (keyEnd == p) return kLineIgnored;
  const char* valueStart = SkipSpace(equals + 1);
  const char* valueEnd = TrimEnd(valueStart, end);
  parts->first = p;
  parts->last = keyEnd;
  parts->valueFirst = valueStart;
  parts->valueLast = valueEnd;
  return valueEnd == valueStart ? kLineEmptyValue : kLineEntry;
}

int32_t ClassifyLine(const char* line, char* sectionName, char* key, char* value) noexcept {
  LineParts parts{};
  const int32_t kind = ClassifyLineParts(line, std::strlen(line), &parts);
  // Comments and ignored lines leave all three buffers untouched.
  if (kind == kLineSection) {
    CopyRange(sectionName, parts.first, parts.last);
  } else if (kind == kLineEntry || kind == kLineEmptyValue) {
    CopyRange(key, parts.first, parts.last);
    CopyRange(value, parts.valueFirst, parts.valueLast);
  }
  return kind;
}
