#include "SectionParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "RecordLayout.h"

namespace brivtel {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// White space as the C locale has it.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipBlanks(const char* at, const char* end) {
  while (at < end && IsBlank(*at)) ++at;
  return at;
}

const char* TrimBlanks(const char* begin, const char* end) {
  while (end > begin && IsBlank(end[-1])) --end;
  return end;
}

bool StartsWith(const Text& file, const char* bytes, size_t count) {
  return file.size() >= count && std::memcmp(file.data(), bytes, count) == 0;
}

// Whether `key` reads "<base> Line<N>": the decimal digits after its first
// " Line" give N, and the length of the base goes to `baseLength`.
bool IsContinuationKey(const Text& key, size_t* baseLength, long* number) {
  const size_t at = key.find(" Line");
  if (at == Text::npos) return false;
  const char* digits = key.c_str() + at + 5;
  if (*digits == '\0') return false;
  for (const char* d = digits; *d; ++d)
    if (*d < '0' || *d > '9') return false;
  errno = 0;
  const long value = std::strtol(digits, nullptr, 10);
  if (errno == ERANGE) return false;
  *baseLength = at;
  *number = value;
  return true;
}

}  // namespace

size_t ContentStart(const Text& file) { return StartsWith(file, "\xEF\xBB\xBF", 3) ? 3 : 0; }

bool IsWideText(const Text& file) {
  return StartsWith(file, "\xFF\xFE", 2) || StartsWith(file, "\xFE\xFF", 2) ||
         StartsWith(file, "\0\0\xFE\xFF", 4);
}

List<Line> SplitLines(const Text& file, size_t start) {
  List<Line> lines;
  size_t at = start;
  while (at < file.size()) {
    Line line{at, 0, 0};
    while (at < file.size() && !IsLineEnd(file[at])) ++at;
    line.length = at - line.start;
    if (at < file.size()) ++at;
    line.next = at;
    lines.push_back(line);
  }
  return lines;
}

LineKind ClassifyLine(const char* line, size_t length, Text* name, Entry* entry) {
  const char* const end = line + length;
  const char* at = SkipBlanks(line, end);
  if (at == end) return LineKind::Blank;
  if (*at == ';') return LineKind::Comment;
  if (*at == '[') {
    const char* first = SkipBlanks(at + 1, end);
    const void* close = std::memchr(first, ']', static_cast<size_t>(end - first));
    if (!close) return LineKind::Ignored;
    const char* last = TrimBlanks(first, static_cast<const char*>(close));
    if (last == first) return LineKind::Ignored;
    name->assign(first, last);
    return LineKind::Header;
  }
  const char* equals =
      static_cast<const char*>(std::memchr(at, '=', static_cast<size_t>(end - at)));
  if (!equals) return LineKind::Ignored;
  const char* keyEnd = TrimBlanks(at, equals);
  if (keyEnd == at) return LineKind::Ignored;
  const char* value = SkipBlanks(equals + 1, end);
  const char* valueEnd = TrimBlanks(value, end);
  if (valueEnd == value) return LineKind::Ignored;
  if (valueEnd - value >= 2 && *value == '"' && valueEnd[-1] == '"') {
    ++value;
    --valueEnd;
  }
  entry->key.assign(at, keyEnd);
  entry->value.assign(value, valueEnd);
  return LineKind::Entry;
}

void JoinContinuedEntries(Entries* entries) {
  size_t from = 0;
  for (;;) {
    size_t base = 0;
    long number = 0;
    size_t start = from;
    while (start < entries->size() &&
           !(IsContinuationKey((*entries)[start].key, &base, &number) && number == 1))
      ++start;
    if (start >= entries->size()) return;
    size_t end = start + 1;
    size_t partBase = 0;
    long part = 0;
    while (end < entries->size() && IsContinuationKey((*entries)[end].key, &partBase, &part) &&
           part != 1)
      ++end;
    Entry& joined = (*entries)[start];
    for (size_t i = start + 1; i < end; ++i) joined.value += (*entries)[i].value;
    joined.key.resize(base);
    entries->erase(entries->begin() + static_cast<ptrdiff_t>(start + 1),
                   entries->begin() + static_cast<ptrdiff_t>(end));
    from = start + 1;
  }
}

bool FindSection(const Text& file, const char* name, Entries* entries) {
  if (IsWideText(file)) return false;
  Entries found;
  bool inside = false;
  Text header;
  Entry entry;
  for (const Line& line : SplitLines(file, ContentStart(file))) {
    const LineKind kind = ClassifyLine(file.data() + line.start, line.length, &header, &entry);
    if (kind == LineKind::Header) {
      if (inside) break;
      inside = EqualIgnoringCase(header.c_str(), name);
    } else if (kind == LineKind::Entry && inside) {
      found.push_back(std::move(entry));
    }
  }
  if (!inside) return false;
  JoinContinuedEntries(&found);
  *entries = std::move(found);
  return true;
}

}  // namespace brivtel
