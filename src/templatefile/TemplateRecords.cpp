/*
 * Builds entry and section records from pieces of the document's storage, so a failure part way
 * frees nothing: what was already cut stays with the storage. Entries gather in a run, which may
 * move as it grows, and reach their section only through TemplateSection_KeepEntries.
 */
#include "TemplateRecords.h"

#include <cstring>

TemplateEntry* TemplateEntry_Append(TemplateStorageRun* run, SharedTexts* texts,
                                    const LineParts& parts, int32_t line, bool unquote) noexcept {
  const char* value = parts.valueFirst;
  size_t length = static_cast<size_t>(parts.valueLast - parts.valueFirst);
  int32_t quoted = 0;
  // The length test keeps a lone quote from serving as both ends: it stays a value of one
  // character, while two quotes give an empty value marked quoted.
  if (unquote && length >= 2 && value[0] == '"' && value[length - 1] == '"') {
    ++value;
    length -= 2;
    quoted = 1;
  }
  char* keyText =
      SharedTexts_Key(texts, parts.first, static_cast<size_t>(parts.last - parts.first));
  char* valueText = keyText ? SharedTexts_Value(texts, value, length) : nullptr;
  if (!valueText) return nullptr;
  // Both texts exist before the run is extended, so a failed text leaves no unfilled record in it.
  TemplateEntry* entry =
      static_cast<TemplateEntry*>(TemplateStorageRun_Extend(run, sizeof(TemplateEntry)));
  if (!entry) return nullptr;
  entry->key = keyText;
  entry->value = valueText;
  entry->line = line;
  entry->quoted = quoted;
  return entry;
}

TemplateSection* TemplateSection_Create(TemplateStorage* storage, const char* name, size_t length,
                                        int sorted, int32_t line) noexcept {
  TemplateSection* section =
      static_cast<TemplateSection*>(TemplateStorage_Take(storage, sizeof(TemplateSection)));
  if (!section) return nullptr;
  section->name = TemplateStorage_CopyText(storage, name, length);
  section->entries = nullptr;
  section->entryCount = 0;
  section->sorted = sorted;
  section->line = line;
  return section->name ? section : nullptr;
}

bool TemplateSection_KeepEntries(TemplateSection* section, TemplateStorage* storage,
                                 TemplateStorageRun* run) noexcept {
  const size_t count = run->used / sizeof(TemplateEntry);
  if (count == 0) return true;
  TemplateEntry* kept = static_cast<TemplateEntry*>(TemplateStorage_KeepRun(storage, run));
  if (!kept) return false;
  section->entries = kept;
  section->entryCount = count;
  return true;
}
