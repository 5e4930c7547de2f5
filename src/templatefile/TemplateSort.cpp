/*
 * Orders a document by running qsort over each section's entry array and then OrderedList_Sort
 * over the list of sections. The `caseSensitive` flag, read once at the start, picks the
 * comparison pair for both, and every comparison ends in TemplateSort_Compare.
 */
#include <cstdlib>
#include <cstring>

#include "TemplateInternals.h"
#include "TextRules.h"

namespace {

bool OnlySpace(const char* text) { return *SkipSpace(text) == '\0'; }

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
  // One text is a prefix of the other here. "key" against "key  " gives 0, because only white
  // space is left, while "key" against "key 2" gives -1.
  if (*a == '\0') return OnlySpace(b) ? 0 : -1;
  return OnlySpace(a) ? 0 : 1;
}

const char* Key(const void* entry) { return static_cast<const TemplateEntry*>(entry)->key; }
// The list holds pointers, so the comparison gets the address of a pointer, one step further from
// the record than in Key.
const char* Name(const void* slot) { return (*static_cast<TemplateSection* const*>(slot))->name; }

int CompareEntriesExact(const void* a, const void* b) {
  return TemplateSort_Compare(Key(a), Key(b), true);
}
int CompareEntriesInsensitive(const void* a, const void* b) {
  return TemplateSort_Compare(Key(a), Key(b), false);
}
int CompareSectionsExact(const void* a, const void* b) {
  return TemplateSort_Compare(Name(a), Name(b), true);
}
int CompareSectionsInsensitive(const void* a, const void* b) {
  return TemplateSort_Compare(Name(a), Name(b), false);
}

}  // namespace

int TemplateSort_Compare(const char* a, const char* b, bool caseSensitive) noexcept {
  // strcmp compares as unsigned bytes.
  return caseSensitive ? std::strcmp(a, b) : CompareInsensitive(a, b);
}

void TemplateDocument_Sort(TemplateDocument* document) noexcept {
  if (!document) return;
  const bool exact = document->caseSensitive != 0;
  const int32_t count = TemplateDocument_SectionCount(document);
  for (int32_t i = 1; i <= count; ++i) {
    TemplateSection* section = TemplateDocument_Section(document, i);
    // A section without entries has a null array, which this keeps away from qsort.
    if (section->entryCount > 1)
      std::qsort(section->entries, section->entryCount, sizeof(TemplateEntry),
                 exact ? &CompareEntriesExact : &CompareEntriesInsensitive);
    section->sorted = 1;
  }
  OrderedList_Sort(document->sections, exact ? &CompareSectionsExact : &CompareSectionsInsensitive);
  document->sorted = 1;
}
