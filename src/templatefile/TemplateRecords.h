// Creation of the document's section and entry records. The records and
// their texts are cut from the document's storage and go with it: a
// section's entries are gathered in a run while its lines are read and
// then kept in the storage side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ClassifyLine.h"
#include "SharedTexts.h"
#include "TemplateDocument.h"

// Appends to `run` an entry of the key and value that `parts` locate (the
// line's classification has trimmed them), its texts from `texts`; with
// `unquote`, a value of at least two characters that begins and ends with
// '"' loses them and the entry is marked quoted. Null when memory is
// exhausted (the run then unchanged).
TemplateEntry* TemplateEntry_Append(TemplateStorageRun* run, SharedTexts* texts,
                                    const LineParts& parts, int32_t line, bool unquote) noexcept;

// A section in `storage` named by the `length` characters at `name` (as
// given, trimmed by the line's classification) with no entries, or null
// (nothing then held but storage).
TemplateSection* TemplateSection_Create(TemplateStorage* storage, const char* name, size_t length,
                                        int sorted, int32_t line) noexcept;

// Gives `section` the entries gathered in `run` (none when it is empty),
// kept in `storage`; the run is then empty. False when memory is
// exhausted (the section and the run then unchanged).
bool TemplateSection_KeepEntries(TemplateSection* section, TemplateStorage* storage,
                                 TemplateStorageRun* run) noexcept;
