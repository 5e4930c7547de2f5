// The classification of one template line: what kind of line it is and
// the section name, key and value it names. Private to the reader.
#pragma once

#include <cstdint>

// What ClassifyLine finds in a line.
enum : int32_t {
  kLineComment = 0,
  kLineSection = 1,
  kLineEntry = 2,
  kLineIgnored = 3,
  kLineEmptyValue = 4,
};

// Classifies one line (no line end in it) and copies what it names into
// the buffers, each of which must hold strlen(line) + 1 bytes: the section
// name for kLineSection, key and value for kLineEntry, the key and an empty
// value for kLineEmptyValue.
int32_t ClassifyLine(const char* line, char* sectionName, char* key, char* value) noexcept;
