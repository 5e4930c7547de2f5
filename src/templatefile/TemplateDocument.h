// The configuration template reader: reads a sectioned text, from a file or
// from memory, whole into a TemplateDocument (sections in input order, each
// with its entries), joins entries continued over several lines, and
// answers how many sections there are and what each is called.
//
// Grammar: lines end as the line source says; blank lines are skipped;
// leading white space is ignored; ";" starts a comment line; "[name]" a
// section (text after "]" ignored); "key = value" an entry (the first "="
// splits; both sides trimmed; a value in double quotes loses them). Other
// lines, headers without "]" or name, entries without key (or without value
// unless allowed) are ignored lines. Entries before the first section are
// dropped. Keys "Base Line1", "Base Line2", ... are joined into "Base".
//
// Everything lives on the C run-time heap and belongs to the document: the
// list of sections in a block of its own; the section records, each
// section's entry records (side by side) and every text in the document's
// storage (TemplateStorage.h). Texts are the document's and read only:
// entries whose keys (or short values) are the same may share one text.
// Every function answers a result code (TemplateResult.h) and none throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LineSource.h"
#include "TemplateResult.h"
#include "TemplateStorage.h"
#include "support/UniqueAny.h"

struct OrderedList;

struct TemplateEntry {
  char* key;       // trimmed
  char* value;     // trimmed, quotes removed
  int32_t line;    // physical line number (1-based, blank lines counted)
  int32_t quoted;  // the value was written in double quotes
};

struct TemplateSection {
  char* name;              // trimmed
  TemplateEntry* entries;  // entryCount records side by side, in input order (or sorted)
  size_t entryCount;
  int sorted;    // copied from the document; set once its entries are sorted
  int32_t line;  // line number of the header
};

inline constexpr size_t kTemplatePathSize = 256;

struct TemplateDocument {
  OrderedList* sections;         // of TemplateSection*, in input order (or sorted)
  int sorted;                    // set at creation: sort after reading
  int32_t caseSensitive;         // 0 at creation: the comparison sorting uses
  int32_t firstIgnoredLine;      // -1 at creation
  int32_t allowEmptyValues;      // 0 at creation
  char path[kTemplatePathSize];  // the file last read, cut to 255 bytes; empty after memory
  uint64_t lastWrite;            // that file's last-write time; 0 at creation and after memory
  TemplateStorage storage;       // the records of its sections and entries, and their texts
};

// An empty document, or null when memory is exhausted.
TemplateDocument* TemplateDocument_Create(int sorted) noexcept;

// Reads the file at `path` (mode "rb") into the document, appending to what
// it holds. TPL_E_OPEN when it cannot be opened, TPL_E_ENCODING for a
// UTF-16 or UTF-32 byte-order mark (a UTF-8 one is skipped), a negative
// fseek result unchanged, otherwise the result of TemplateDocument_Read.
// The file is closed on every path. `path` keeps at most 255 bytes of the
// path; the file itself is opened by the whole path.
int32_t TemplateDocument_ReadFile(TemplateDocument* document, const char* path) noexcept;

// Reads the `size` bytes at `bytes` into the document as ReadFile reads a
// file of that content: the same byte-order-mark rules, then
// TemplateDocument_Read over them. The bytes are read in place (not
// copied) and need live only for the call. `path` becomes empty and
// `lastWrite` 0. TPL_E_NOMEM for a null document, TPL_E_OPEN for null
// bytes with a non-zero size; null bytes with size 0 are an empty input.
int32_t TemplateDocument_ReadMemory(TemplateDocument* document, const void* bytes,
                                    size_t size) noexcept;

// The core of ReadFile and ReadMemory over any line source: parses every line, then joins
// continued entries and sorts when the document asks for it. TPL_E_NOMEM
// when memory is exhausted (a record that cannot be kept included), the
// read function's negative status on a read error; after a failure the
// document keeps what was built before it.
int32_t TemplateDocument_Read(TemplateDocument* document, LineSource* source) noexcept;

// Number of sections (0 for a null document).
int32_t TemplateDocument_SectionCount(const TemplateDocument* document) noexcept;
// 1 with `*name` pointing at the name of section `index` (1-based; owned by
// the document), or 0 when `index` is outside 1..count.
int TemplateDocument_SectionName(const TemplateDocument* document, int32_t index,
                                 const char** name) noexcept;
// Section `index` (1-based), or null.
TemplateSection* TemplateDocument_Section(const TemplateDocument* document, int32_t index) noexcept;
// Entries of a section (0 for null) and entry `index` (1-based), or null.
int32_t TemplateSection_EntryCount(const TemplateSection* section) noexcept;
TemplateEntry* TemplateSection_Entry(const TemplateSection* section, int32_t index) noexcept;

// Frees every entry, every section, the lists and the document; null is
// ignored.
void TemplateDocument_Free(TemplateDocument* document) noexcept;

struct TemplateDocumentFree {
  void operator()(TemplateDocument* document) const noexcept { TemplateDocument_Free(document); }
};
// A document its holder frees with TemplateDocument_Free.
using OwnedTemplateDocument = ks::tvk::UniqueAny<TemplateDocument*, TemplateDocumentFree>;
