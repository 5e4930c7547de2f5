// The classification of one template line: what kind of line it is and
// the section name, key and value it names. Private to the reader.
#pragma once

#include <cstddef>
#include <cstdint>

// What ClassifyLine finds in a line.
enum : int32_t {
  kLineComment = 0,
  kLineSection = 1,
  kLineEntry = 2,
  kLineIgnored = 3,
  kLineEmptyValue = 4,
};

// Where in a line its parts are: [first, last) is the section name of a
// kLineSection or the key of an entry; [valueFirst, valueLast) the value of
// a kLineEntry (empty for kLineEmptyValue). All trimmed.
struct LineParts {
  const char* first;
  const char* last;
  const char* valueFirst;
  const char* valueLast;
};

// Classifies the `length` characters at `line` (no line end and no NUL in
// them, a NUL after them) and says where its parts are, without copying.
int32_t ClassifyLineParts(const char* line, size_t length, LineParts* parts) noexcept;

// Classifies one line (no line end in it) and copies what it names into
// the buffers, each of which must hold strlen(line) + 1 bytes: the section
// name for kLineSection, key and value for kLineEntry, the key and an empty
// value for kLineEmptyValue.
int32_t ClassifyLine(const char* line, char* sectionName, char* key, char* value) noexcept;
