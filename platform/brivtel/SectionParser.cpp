/*
 * Turns the raw bytes of a template file into headers and entries. A caller walks the lines with
 * LineAt, starting from ContentStart, and passes each one to ClassifyLine, which leaves bracketed
 * lines to IsHeader; JoinContinuedEntries then merges the numbered parts in the collected list.
 * The scans work on pointer ranges bounded by an explicit end, so the bytes need no terminator.
 * IsHeader returns a name that points into the caller's bytes, while ClassifyLine copies what it
 * finds.
 */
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

bool StartsWith(const char* file, size_t size, const char* bytes, size_t count) {
  return size >= count && std::memcmp(file, bytes, count) == 0;
}

// Whether `key` reads "<base> Line<N>": the decimal digits after its first
// " Line" give N, and the length of the base goes to `baseLength`.
bool IsContinuationKey(const Text& key, size_t* baseLength, long* number) {
  // The first " Line" decides: "A Line1 Line2" leaves "1 Line2" as its digits and is refused at
  // the space.
  const size_t at = key.find(" Line");
  if (at == Text::npos) return false;
  const char* digits = key.c_str() + at + 5;
  if (*digits == '\0') return false;
  for (const char* d = digits; *d; ++d)
    if (*d < '0' || *d > '9') return false;
  // strtol signals overflow through errno but never clears it, so a stale ERANGE would refuse a
  // good number.
  errno = 0;
  const long value = std::strtol(digits, nullptr, 10);
  if (errno == ERANGE) return false;
  *baseLength = at;
  *number = value;
  return true;
}

}  // namespace

size_t ContentStart(const char* file, size_t size) {
  return StartsWith(file, size, "\xEF\xBB\xBF", 3) ? 3 : 0;
}

// UTF-32 little-endian (FF FE 00 00) is caught by the first test, as it begins with the UTF-16
// mark.
bool IsWideText(const char* file, size_t size) {
  return StartsWith(file, size, "\xFF\xFE", 2) || StartsWith(file, size, "\xFE\xFF", 2) ||
         StartsWith(file, size, "\0\0\xFE\xFF", 4);
}

Line LineAt(const char* file, size_t size, size_t at) {
  Line line{at, 0, 0};
  // The three line ends are below every printable byte: one comparison
  // passes most bytes.
  const auto passes = [](char c) { return static_cast<unsigned char>(c) > '\r' || !IsLineEnd(c); };
  while (at < size && passes(file[at])) ++at;
  line.length = at - line.start;
  // Steps over one line-end byte only: "a\r\nb" gives starts 0, 2 and 3, the middle line empty.
  // Without a line end, `next` is `size`, which ends the walk.
  line.next = at < size ? at + 1 : at;
  return line;
}

bool IsHeader(const char* line, size_t length, const char** name, size_t* nameLength) {
  const char* const end = line + length;
  const char* at = SkipBlanks(line, end);
  if (at == end || *at != '[') return false;
  const char* first = SkipBlanks(at + 1, end);
  const void* close = std::memchr(first, ']', static_cast<size_t>(end - first));
  if (!close) return false;
  const char* last = TrimBlanks(first, static_cast<const char*>(close));
  // "[ ]" ends here: skipping blanks already reached the ']', so the name is empty.
  if (last == first) return false;
  *name = first;
  *nameLength = static_cast<size_t>(last - first);
  return true;
}

LineKind ClassifyLine(const char* line, size_t length, Text* name, Entry* entry) {
  const char* const end = line + length;
  const char* at = SkipBlanks(line, end);
  if (at == end) return LineKind::Blank;
  if (*at == ';') return LineKind::Comment;
  if (*at == '[') {
    const char* first = nullptr;
    size_t count = 0;
    // A bad header never falls through to the '=' search, so "[a=b" is not an entry with key "[a".
    if (!IsHeader(at, static_cast<size_t>(end - at), &first, &count)) return LineKind::Ignored;
    name->assign(first, first + count);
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
  // The length test keeps a lone quote from serving as both ends. Since emptiness was checked
  // before, `""` yields an entry with an empty value.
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
    // When this stops on a match, `base` is the key length of that Line1 entry, used for the
    // resize below.
    while (start < entries->size() &&
           !(IsContinuationKey((*entries)[start].key, &base, &number) && number == 1))
      ++start;
    if (start >= entries->size()) return;
    size_t end = start + 1;
    size_t partBase = 0;
    long part = 0;
    // Parts are taken in file order, whatever their numbers; another Line1 starts a new run.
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

}  // namespace brivtel
