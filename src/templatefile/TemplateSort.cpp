#include <cstring>

#include "TemplateDocument.h"
#include "TextRules.h"

namespace {

bool OnlySpace(const char* text) { return *SkipSpace(text) == '\0'; }

// Case-insensitive order from the first non-white-space character; when one
// text ends, the other is equal if only white space remains in it, else
// greater.
int CompareInsensitive(const char* a, const char* b) {
  a = SkipSpace(a);
  b = SkipSpace(b);
  while (*a && *b) {
    const unsigned char ca = ToUpper(static_cast<unsigned char>(*a));
    const unsigned char cb = ToUpper(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++a;
    ++b;
  }
  if (*a == '\0' && *b == '\0') return 0;
  if (*a == '\0') return OnlySpace(b) ? 0 : -1;
  return OnlySpace(a) ? 0 : 1;
}

// strcmp compares as unsigned bytes.
int CompareEntriesExact(const void* a, const void* b) {
  return std::strcmp((*static_cast<TemplateEntry* const*>(a))->key,
                     (*static_cast<TemplateEntry* const*>(b))->key);
}
int CompareEntriesInsensitive(const void* a, const void* b) {
  return CompareInsensitive((*static_cast<TemplateEntry* const*>(a))->key,
                            (*static_cast<TemplateEntry* const*>(b))->key);
}
int CompareSectionsExact(const void* a, const void* b) {
  return std::strcmp((*static_cast<TemplateSection* const*>(a))->name,
                     (*static_cast<TemplateSection* const*>(b))->name);
}
int CompareSectionsInsensitive(const void* a, const void* b) {
  return CompareInsensitive((*static_cast<TemplateSection* const*>(a))->name,
                            (*static_cast<TemplateSection* const*>(b))->name);
}

}  // namespace

void TemplateDocument_Sort(TemplateDocument* document) noexcept {
  if (!document) return;
  const bool exact = document->caseSensitive != 0;
  const int32_t count = TemplateDocument_SectionCount(document);
  for (int32_t i = 1; i <= count; ++i) {
    TemplateSection* section = TemplateDocument_Section(document, i);
    OrderedList_Sort(section->entries, exact ? &CompareEntriesExact : &CompareEntriesInsensitive);
    section->sorted = 1;
  }
  OrderedList_Sort(document->sections, exact ? &CompareSectionsExact : &CompareSectionsInsensitive);
  document->sorted = 1;
}
