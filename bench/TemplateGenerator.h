// Seeded generator of template files for the reader benchmark: board
// sections ("[gpibN]", one entry per field of a board record) and settings
// sections (comments, quoted texts, values continued over "Key Line1",
// "Key Line2", ...), CR LF line ends throughout. The same seed and size
// give the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ks::bench {

struct GeneratedTemplate {
  std::string bytes;
  size_t sections = 0;
  size_t entries = 0;  // entry lines, before continued values are joined
  size_t lines = 0;
};

// At least `size` bytes (ending at the first line end past it).
GeneratedTemplate GenerateTemplate(size_t size, uint64_t seed);

// Writes the text of `size` and `seed` to `path` unless a file of that
// name already holds it (its first line names size and seed); answers
// what it generated or found, without the bytes.
GeneratedTemplate EnsureTemplateFile(const std::string& path, size_t size, uint64_t seed);

}  // namespace ks::bench
