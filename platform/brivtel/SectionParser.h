// The library's reader of template files, kept apart from the module's own
// reader so that each checks the other. It reads files the way the module's
// loader lists their sections:
// - lines end at CR, LF or NUL; the second byte of a pair (CR LF, LF CR)
//   ends an empty line, which is blank like any other, so a pair ends one
//   line as far as entries and headers go;
// - a UTF-8 byte-order mark at the start is skipped; a file starting with a
//   UTF-16 or UTF-32 byte-order mark is not read;
// - leading white space is ignored and blank lines are skipped; ';' starts a
//   comment line (only there: later in a line it is ordinary text);
// - "[name]" heads a section: the name is trimmed, text after ']' ignored;
//   without ']' or with an empty name the line is ignored (it does not end
//   the section before it);
// - "key = value" splits at the first '='; both sides are trimmed; an empty
//   key or value makes the line ignored; a value of two or more characters
//   in double quotes loses those two quotes and nothing else;
// - entries before the first header belong to no section;
// - entries "<key> Line1", "<key> Line2", ... are joined into one "<key>".
#pragma once

#include <cstddef>

#include "CountedHeap.h"

namespace brivtel {

struct Entry {
  Text key;
  Text value;
};

// A section's entries in file order.
using Entries = List<Entry>;

enum class LineKind { Blank, Comment, Header, Entry, Ignored };

// One line of a file: its bytes are [start, start + length); its line end
// (if any) runs up to `next`, where the following line starts.
struct Line {
  size_t start;
  size_t length;
  size_t next;
};

// Where the lines of the `size` bytes at `file` start: after a UTF-8
// byte-order mark, else 0.
size_t ContentStart(const char* file, size_t size);

// Whether the `size` bytes at `file` start with a UTF-16 or UTF-32
// byte-order mark.
bool IsWideText(const char* file, size_t size);

// The line of the `size` bytes at `file` that starts at `at` (< size).
// Lines taken one after another from ContentStart cover every byte to the
// end.
Line LineAt(const char* file, size_t size, size_t at);

// Whether the `length` bytes at `line` head a section; its name (trimmed)
// is the `nameLength` bytes at `name`. ClassifyLine gives Header for the
// same lines.
bool IsHeader(const char* line, size_t length, const char** name, size_t* nameLength);

// What the `length` bytes at `line` are. A header's name goes to `name`, an
// entry's key and value (unquoted) to `entry`; neither is touched for other
// lines.
LineKind ClassifyLine(const char* line, size_t length, Text* name, Entry* entry);

// Joins each run "<key> Line1", "<key> Line<N>"... (N other than 1) into one
// entry "<key>" holding the values one after another, where Line1 stood.
void JoinContinuedEntries(Entries* entries);

}  // namespace brivtel
