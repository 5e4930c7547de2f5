// Creation and release of the document's section and entry records. The
// records and their texts are cut from the document's storage and go with
// it; only a section's list of entries is a heap block of its own.
#pragma once

#include <cstdint>

#include "TemplateDocument.h"

// An entry in `storage` with `key` and `value` copied as given (the line's
// classification has trimmed them); with `unquote`, a value of at least two
// characters that begins and ends with '"' loses them and the entry is
// marked quoted. Null when memory is exhausted.
TemplateEntry* TemplateEntry_Create(TemplateStorage* storage, const char* key, const char* value,
                                    int32_t line, bool unquote) noexcept;

// A section in `storage` named `name` (as given, trimmed by the line's
// classification) with no entries, or null (nothing then held but storage).
TemplateSection* TemplateSection_Create(TemplateStorage* storage, const char* name, int sorted,
                                        int32_t line) noexcept;
// Frees the section's list of entries; the records and texts stay with the
// storage. Null is ignored.
void TemplateSection_Free(TemplateSection* section) noexcept;
