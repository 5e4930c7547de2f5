#include "TemplateRecords.h"

#include <cstring>

#include "OrderedList.h"
#include "TemplateHeap.h"
#include "TextRules.h"

namespace {

char* CopyTrimmed(const char* text) {
  const char* first = SkipSpace(text);
  const char* last = TrimEnd(first, first + std::strlen(first));
  return TemplateHeap_CopyText(first, static_cast<size_t>(last - first));
}

}  // namespace

TemplateEntry* TemplateEntry_Create(const char* key, const char* value, int32_t line,
                                    bool unquote) noexcept {
  TemplateEntry* entry = static_cast<TemplateEntry*>(TemplateHeap_Alloc(sizeof(TemplateEntry)));
  if (!entry) return nullptr;
  entry->key = CopyTrimmed(key);
  entry->value = CopyTrimmed(value);
  entry->line = line;
  entry->quoted = 0;
  if (!entry->key || !entry->value) {
    TemplateEntry_Free(entry);
    return nullptr;
  }
  const size_t length = std::strlen(entry->value);
  if (unquote && length >= 2 && entry->value[0] == '"' && entry->value[length - 1] == '"') {
    std::memmove(entry->value, entry->value + 1, length - 2);
    entry->value[length - 2] = '\0';
    entry->quoted = 1;
  }
  return entry;
}

void TemplateEntry_Free(TemplateEntry* entry) noexcept {
  if (!entry) return;
  TemplateHeap_Free(entry->key);
  TemplateHeap_Free(entry->value);
  TemplateHeap_Free(entry);
}

TemplateSection* TemplateSection_Create(const char* name, int sorted, int32_t line) noexcept {
  TemplateSection* section =
      static_cast<TemplateSection*>(TemplateHeap_Alloc(sizeof(TemplateSection)));
  if (!section) return nullptr;
  section->name = CopyTrimmed(name);
  section->entries = OrderedList_Create(sizeof(TemplateEntry*));
  section->sorted = sorted;
  section->line = line;
  if (!section->name || !section->entries) {
    TemplateSection_Free(section);
    return nullptr;
  }
  return section;
}

void TemplateSection_Free(TemplateSection* section) noexcept {
  if (!section) return;
  const size_t count = OrderedList_Count(section->entries);
  for (size_t i = 1; i <= count; ++i) {
    TemplateEntry* entry = nullptr;
    OrderedList_Get(section->entries, static_cast<ptrdiff_t>(i), &entry);
    TemplateEntry_Free(entry);
  }
  OrderedList_Free(section->entries);
  TemplateHeap_Free(section->name);
  TemplateHeap_Free(section);
}
