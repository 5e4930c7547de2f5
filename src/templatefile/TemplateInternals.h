// The template reader's own workings, for its sources and its tests only:
// line classification, the joining of continued entries, sorting and the
// file's write time. Users of the reader include TemplateDocument.h.
#pragma once

#include <cstdint>

#include "ClassifyLine.h"
#include "OrderedList.h"
#include "TemplateDocument.h"

// Joins each run of entries "Base Line1", "Base LineN", ... (N != 1) of
// every section into one entry: the first keeps its line and quoted mark,
// takes the key "Base" and the values concatenated; the others are removed.
// A base name longer than 255 bytes is not a continued key. TPL_E_NOMEM for
// a null document or when memory is exhausted (that run then unchanged).
int32_t JoinContinuedEntries(TemplateDocument* document) noexcept;

// The order sorting uses: <0, 0 or >0 as `a` sorts before, with or after
// `b`. With `caseSensitive`, exact unsigned byte order; else both texts
// from their first non-white-space character, letters compared as upper
// case, and when one text ends the other is equal if only white space
// remains in it, else greater.
int TemplateSort_Compare(const char* a, const char* b, bool caseSensitive) noexcept;

// Sorts every section's entries by key, then the sections by name, in the
// order TemplateSort_Compare gives for the document's `caseSensitive`; sets
// the `sorted` marks. Not stable.
void TemplateDocument_Sort(TemplateDocument* document) noexcept;

// The last-write time of the file at `path` (a directory search for it), as
// a 64-bit file time. 0, TPL_E_EMPTY_PATH or TPL_E_NO_FILE; `time` (may be
// null) is written only on success.
int32_t GetFileWriteTime(const char* path, uint64_t* time) noexcept;
