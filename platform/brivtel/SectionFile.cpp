#include "SectionFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "RecordLayout.h"
#include "templatefile/TemplateDocument.h"

namespace brivtel {

namespace {

struct Line {
  size_t start;   // first byte
  size_t length;  // bytes before the line end
  size_t end;     // one past the line end
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Splits at CR, LF and NUL; CR LF and LF CR count as one line end.
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = at;
    while (stop < text.size() && !IsLineEnd(text[stop])) ++stop;
    size_t end = stop;
    if (end < text.size()) {
      const char first = text[end++];
      if (end < text.size() && first != '\0' && text[end] != '\0' && IsLineEnd(text[end]) &&
          text[end] != first)
        ++end;
    }
    lines.push_back(Line{at, stop - at, end});
    at = end;
  }
  return lines;
}

// The section a line heads, as the reader classifies it; false for any
// other line.
bool SectionHeader(const std::string& content, std::string* name) {
  std::vector<char> section(content.size() + 1), key(content.size() + 1),
      value(content.size() + 1);
  if (ClassifyLine(content.c_str(), section.data(), key.data(), value.data()) != kLineSection)
    return false;
  *name = section.data();
  return true;
}

// The whole file, empty when it does not exist; false when it exists and
// cannot be read.
bool ReadWhole(const char* path, std::string* text) {
  text->clear();
  FILE* file = std::fopen(path, "rb");
  if (!file) return errno == ENOENT;
  char block[4096];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text->append(block, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool WriteWhole(const char* path, const std::string& text) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace

bool ReplaceSection(const char* path, const char* name, const std::string& sectionText) {
  std::string old;
  if (!ReadWhole(path, &old)) return false;
  const std::vector<Line> lines = SplitLines(old);
  std::string out;
  bool replaced = false;
  bool skipping = false;  // inside a section of that name
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    std::string content = old.substr(line.start, line.length);
    // The reader skips a UTF-8 byte-order mark before the first line.
    if (i == 0 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    std::string header;
    if (SectionHeader(content, &header)) {
      skipping = EqualIgnoringCase(header.c_str(), name);
      if (skipping && !replaced) {
        if (i == 0 && line.length != content.size()) out += "\xEF\xBB\xBF";
        out += sectionText;
        replaced = true;
      }
    }
    if (!skipping) out.append(old, line.start, line.end - line.start);
  }
  if (!replaced) {
    if (!out.empty() && !IsLineEnd(out.back())) out += "\r\n";
    out += sectionText;
  }
  return WriteWhole(path, out);
}

}  // namespace brivtel
