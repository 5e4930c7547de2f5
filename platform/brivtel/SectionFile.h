// The sections of template files on disk: reading one, and rewriting one
// while keeping every other byte of the file.
//
// The library reads a file once, not once per section: it keeps the text of
// the files it used last (up to four), with where their sections are, and
// uses that copy for as long as the file's stamp (FileStamp.h: identity,
// size and times) stays the same and tells every change. A file written
// moments ago, whose stamp proves nothing yet, is read again at each call
// and its copy used while it holds the same bytes; a file changed by
// anyone else is read anew at the next call. A new file of the same bytes
// as a kept one (a stream written into a temporary file by each of its
// readers) takes that one's sections instead of being parsed again. Its own writes update the copy
// and date the file so that the copy stays good; a section added at the
// end is appended to the file rather than the file written whole. Every
// call holds one lock for the copies.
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

// Files read whole into a copy so far (a file read again and found to hold
// the bytes of its copy is not counted).
unsigned long FileParses();
// The files ReadSection has opened so far.
unsigned long FileOpens();

}  // namespace brivtel
