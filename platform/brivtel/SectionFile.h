// One section of a template file on disk: reading it, and rewriting it in
// place while keeping every other byte of the file.
#pragma once

#include "CountedHeap.h"
#include "SectionParser.h"

namespace brivtel {

// The entries of the first section named `name` (compared without regard
// to ASCII case) of the file at `path`. False, and `entries` untouched, when
// the file cannot be read, is wide text or holds no such section.
bool ReadSection(const char* path, const char* name, Entries* entries);

// Replaces the first section named `name` (compared without regard to
// ASCII case) with `sectionText`, drops any further section of that name,
// or appends `sectionText` when there is none; a missing file is created.
// False when the file cannot be read or written.
bool ReplaceSection(const char* path, const char* name, const Text& sectionText);

}  // namespace brivtel
