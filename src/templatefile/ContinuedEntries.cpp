#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "TemplateInternals.h"
#include "TemplateRecords.h"
#include "TextRules.h"

namespace {

// Longest base name of a continued key.
constexpr size_t kMaxBaseName = 255;

// Whether `key` is a continued key "Base LineN": the first " Line" in it is
// followed by at least one character, all decimal digits that strtol takes
// without range error, and the base before it is at most kMaxBaseName
// bytes. Answers N and the base length.
bool ContinuedKey(const char* key, long* number, size_t* baseLength) {
  const char* marker = std::strstr(key, " Line");
  if (!marker) return false;
  const char* digits = marker + 5;
  if (*digits == '\0') return false;
  for (const char* p = digits; *p; ++p)
    if (!IsDigit(*p)) return false;
  errno = 0;
  const long value = std::strtol(digits, nullptr, 10);
  if (errno == ERANGE) return false;
  const size_t base = static_cast<size_t>(marker - key);
  if (base > kMaxBaseName) return false;
  *number = value;
  *baseLength = base;
  return true;
}

bool StartsRun(const TemplateEntry* entry) {
  long number = 0;
  size_t base = 0;
  return ContinuedKey(entry->key, &number, &base) && number == 1;
}

bool ContinuesRun(const TemplateEntry* entry) {
  long number = 0;
  size_t base = 0;
  return ContinuedKey(entry->key, &number, &base) && number != 1;
}

// Joins entries [start, end] into `*out`, a copy of the entry at `start`,
// the new key and value taken from `storage`; TPL_E_NOMEM (nothing
// changed) when memory is exhausted. The texts replaced stay in the
// storage.
int32_t JoinRun(TemplateStorage* storage, const TemplateEntry* start, const TemplateEntry* end,
                TemplateEntry* out) {
  long number = 0;
  size_t baseLength = 0;
  ContinuedKey(start->key, &number, &baseLength);

  size_t total = 0;
  for (const TemplateEntry* part = start; part <= end; ++part) {
    const size_t length = std::strlen(part->value);
    if (length > SIZE_MAX - 1 - total) return TPL_E_NOMEM;
    total += length;
  }
  char* key = TemplateStorage_CopyText(storage, start->key, baseLength);
  char* value = key ? TemplateStorage_NewText(storage, total) : nullptr;
  if (!value) return TPL_E_NOMEM;
  char* at = value;
  for (const TemplateEntry* part = start; part <= end; ++part) {
    const size_t length = std::strlen(part->value);
    std::memcpy(at, part->value, length);
    at += length;
  }
  *at = '\0';
  *out = *start;
  out->key = key;
  out->value = value;
  return TPL_OK;
}

// One pass over the section's entries: each run is joined into its first
// entry and the rest move up over the parts that went. When memory runs
// out, the runs before stay joined and the rest stays as it was.
int32_t JoinSection(TemplateStorage* storage, TemplateSection* section) {
  TemplateEntry* entries = section->entries;
  const size_t count = section->entryCount;
  size_t kept = 0;
  size_t i = 0;
  int32_t result = TPL_OK;
  while (i < count) {
    if (!StartsRun(&entries[i])) {
      entries[kept++] = entries[i++];
      continue;
    }
    size_t end = i;
    while (end + 1 < count && ContinuesRun(&entries[end + 1])) ++end;
    TemplateEntry joined;
    result = JoinRun(storage, &entries[i], &entries[end], &joined);
    if (result != TPL_OK) break;
    entries[kept++] = joined;
    i = end + 1;
  }
  if (kept != i) std::memmove(&entries[kept], &entries[i], (count - i) * sizeof(TemplateEntry));
  section->entryCount = kept + (count - i);
  return result;
}

}  // namespace

int32_t JoinContinuedEntries(TemplateDocument* document) noexcept {
  if (!document) return TPL_E_NOMEM;
  const int32_t count = TemplateDocument_SectionCount(document);
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t result = JoinSection(&document->storage, TemplateDocument_Section(document, i));
    if (result != TPL_OK) return result;
  }
  return TPL_OK;
}
