// The configuration template reader: reads a sectioned text file whole into
// a TemplateDocument (sections in file order, each with its entries), joins
// entries continued over several lines, and answers how many sections there
// are and what each is called.
//
// Grammar: lines end as the line source says; blank lines are skipped;
// leading white space is ignored; ";" starts a comment line; "[name]" a
// section (text after "]" ignored); "key = value" an entry (the first "="
// splits; both sides trimmed; a value in double quotes loses them). Other
// lines, headers without "]" or name, entries without key (or without value
// unless allowed) are ignored lines. Entries before the first section are
// dropped. Keys "Base Line1", "Base Line2", ... are joined into "Base".
//
// Everything lives on the C run-time heap and belongs to the document;
// every function answers a result code (TemplateResult.h) and none throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LineSource.h"
#include "OrderedList.h"
#include "TemplateResult.h"

struct TemplateEntry {
  char* key;       // trimmed
  char* value;     // trimmed, quotes removed
  int32_t line;    // physical line number (1-based, blank lines counted)
  int32_t quoted;  // the value was written in double quotes
};

struct TemplateSection {
  char* name;             // trimmed
  OrderedList* entries;   // of TemplateEntry*
  int sorted;             // copied from the document; set once its entries are sorted
  int32_t line;           // line number of the header
};

inline constexpr size_t kTemplatePathSize = 256;

struct TemplateDocument {
  OrderedList* sections;     // of TemplateSection*, in file order (or sorted)
  int sorted;                // set at creation: sort after reading
  int32_t caseSensitive;     // 0 at creation: the comparison sorting uses
  int32_t firstIgnoredLine;  // -1 at creation
  int32_t allowEmptyValues;  // 0 at creation
  char path[kTemplatePathSize];  // the path read, cut to 255 bytes
  uint64_t lastWrite;        // the file's last-write time when read; 0 at creation
};

// What ClassifyLine finds in a line.
enum : int32_t {
  kLineComment = 0,
  kLineSection = 1,
  kLineEntry = 2,
  kLineIgnored = 3,
  kLineEmptyValue = 4,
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

// The core of ReadFile over any line source: parses every line, then joins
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

// Classifies one line (no line end in it) and copies what it names into
// the buffers, each of which must hold strlen(line) + 1 bytes: the section
// name for kLineSection, key and value for kLineEntry, the key and an empty
// value for kLineEmptyValue.
int32_t ClassifyLine(const char* line, char* sectionName, char* key, char* value) noexcept;

// Joins each run of entries "Base Line1", "Base LineN", ... (N != 1) of
// every section into one entry: the first keeps its line and quoted mark,
// takes the key "Base" and the values concatenated; the others are removed.
// A base name longer than 255 bytes is not a continued key. TPL_E_NOMEM for
// a null document or when memory is exhausted (that run then unchanged).
int32_t JoinContinuedEntries(TemplateDocument* document) noexcept;

// Sorts every section's entries by key, then the sections by name:
// exact byte order when `caseSensitive` is set, else case-insensitive with
// white space at either end ignored. Not stable.
void TemplateDocument_Sort(TemplateDocument* document) noexcept;

// The last-write time of the file at `path` (a directory search for it), as
// a 64-bit file time. 0, TPL_E_EMPTY_PATH or TPL_E_NO_FILE; `time` (may be
// null) is written only on success.
int32_t GetFileWriteTime(const char* path, uint64_t* time) noexcept;
