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

TemplateEntry* EntryAt(OrderedList* entries, size_t position) {
  TemplateEntry** slot =
      static_cast<TemplateEntry**>(OrderedList_At(entries, static_cast<ptrdiff_t>(position)));
  return slot ? *slot : nullptr;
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

// Joins entries [start, end] into the entry at `start`, the new key and
// value taken from `storage`; the list is left unchanged when memory is
// exhausted. The texts and records replaced stay in the storage.
int32_t JoinRun(TemplateStorage* storage, OrderedList* entries, size_t start, size_t end) {
  TemplateEntry* first = EntryAt(entries, start);
  long number = 0;
  size_t baseLength = 0;
  ContinuedKey(first->key, &number, &baseLength);
  char base[kMaxBaseName + 1];
  std::memcpy(base, first->key, baseLength);
  base[baseLength] = '\0';

  size_t total = 0;
  for (size_t i = start; i <= end; ++i) {
    const size_t length = std::strlen(EntryAt(entries, i)->value);
    if (length > SIZE_MAX - 1 - total) return TPL_E_NOMEM;
    total += length;
  }
  char* key = TemplateStorage_CopyText(storage, base, baseLength);
  char* value = key ? TemplateStorage_NewText(storage, total) : nullptr;
  if (!value) return TPL_E_NOMEM;
  char* out = value;
  for (size_t i = start; i <= end; ++i) {
    const char* part = EntryAt(entries, i)->value;
    const size_t length = std::strlen(part);
    std::memcpy(out, part, length);
    out += length;
  }
  *out = '\0';

  first->key = key;
  first->value = value;
  for (size_t i = start + 1; i <= end; ++i)
    OrderedList_Remove(entries, static_cast<ptrdiff_t>(start + 1), nullptr);
  return TPL_OK;
}

int32_t JoinSection(TemplateStorage* storage, TemplateSection* section) {
  OrderedList* entries = section->entries;
  size_t from = 1;
  for (;;) {
    const size_t count = OrderedList_Count(entries);
    size_t start = 0;
    for (size_t i = from; i <= count; ++i) {
      if (StartsRun(EntryAt(entries, i))) {
        start = i;
        break;
      }
    }
    if (start == 0) return TPL_OK;
    size_t end = start;
    while (end < count && ContinuesRun(EntryAt(entries, end + 1))) ++end;
    const int32_t result = JoinRun(storage, entries, start, end);
    if (result != TPL_OK) return result;
    from = start + 1;
  }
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
