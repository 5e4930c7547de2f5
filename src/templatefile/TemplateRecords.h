// Creation and release of the document's section and entry records.
#pragma once

#include <cstdint>

#include "TemplateDocument.h"

// An entry with `key` and `value` copied, white space trimmed from both
// ends; with `unquote`, a value of at least two characters that begins and
// ends with '"' loses them and the entry is marked quoted. Null when memory
// is exhausted (nothing then held).
TemplateEntry* TemplateEntry_Create(const char* key, const char* value, int32_t line,
                                    bool unquote) noexcept;
void TemplateEntry_Free(TemplateEntry* entry) noexcept;

// A section named `name` (trimmed) with no entries, or null.
TemplateSection* TemplateSection_Create(const char* name, int sorted, int32_t line) noexcept;
// Frees the section, its entries and its name; null is ignored.
void TemplateSection_Free(TemplateSection* section) noexcept;
