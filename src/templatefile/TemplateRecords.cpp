#include "TemplateRecords.h"

#include <cstring>

#include "OrderedList.h"

namespace {

// A copy of `text` in the storage; `length` receives its length.
char* CopyText(TemplateStorage* storage, const char* text, size_t* length) {
  *length = std::strlen(text);
  return TemplateStorage_CopyText(storage, text, *length);
}

}  // namespace

TemplateEntry* TemplateEntry_Create(TemplateStorage* storage, const char* key, const char* value,
                                    int32_t line, bool unquote) noexcept {
  TemplateEntry* entry =
      static_cast<TemplateEntry*>(TemplateStorage_Take(storage, sizeof(TemplateEntry)));
  if (!entry) return nullptr;
  size_t keyLength = 0;
  size_t length = 0;
  entry->key = CopyText(storage, key, &keyLength);
  entry->value = CopyText(storage, value, &length);
  entry->line = line;
  entry->quoted = 0;
  if (!entry->key || !entry->value) return nullptr;
  if (unquote && length >= 2 && entry->value[0] == '"' && entry->value[length - 1] == '"') {
    std::memmove(entry->value, entry->value + 1, length - 2);
    entry->value[length - 2] = '\0';
    entry->quoted = 1;
  }
  return entry;
}

TemplateSection* TemplateSection_Create(TemplateStorage* storage, const char* name, int sorted,
                                        int32_t line) noexcept {
  TemplateSection* section =
      static_cast<TemplateSection*>(TemplateStorage_Take(storage, sizeof(TemplateSection)));
  if (!section) return nullptr;
  size_t length = 0;
  section->name = CopyText(storage, name, &length);
  section->entries = nullptr;
  section->sorted = sorted;
  section->line = line;
  if (!section->name) return nullptr;
  section->entries = OrderedList_Create(sizeof(TemplateEntry*));
  return section->entries ? section : nullptr;
}

void TemplateSection_Free(TemplateSection* section) noexcept {
  if (!section) return;
  OrderedList_Free(section->entries);
  section->entries = nullptr;
}
