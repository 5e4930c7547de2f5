#include "SectionFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "RecordLayout.h"

namespace brivtel {

namespace {

using FileOwner = std::unique_ptr<FILE, int (*)(FILE*)>;

// The whole file, appended to `text`. A missing file reads as empty when
// `missingIsEmpty`, else as a failure; false too when it exists and cannot
// be read.
bool ReadWhole(const char* path, bool missingIsEmpty, Text* text) {
  const FileOwner file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return missingIsEmpty && errno == ENOENT;
  char block[4096];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) text->append(block, n);
  return !std::ferror(file.get());
}

bool WriteWhole(const char* path, const Text& text) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

bool ReadSection(const char* path, const char* name, Entries* entries) {
  Text file;
  return ReadWhole(path, false, &file) && FindSection(file, name, entries);
}

bool ReplaceSection(const char* path, const char* name, const Text& sectionText) {
  Text old;
  if (!ReadWhole(path, true, &old)) return false;
  // A byte-order mark stays in front of whatever comes first.
  const size_t start = ContentStart(old);
  Text out = old.substr(0, start);
  out.reserve(old.size() + sectionText.size() + 2);
  bool replaced = false;
  bool skipping = false;  // inside a section of that name
  Text header;
  Entry entry;
  for (const Line& line : SplitLines(old, start)) {
    if (ClassifyLine(old.data() + line.start, line.length, &header, &entry) == LineKind::Header) {
      skipping = EqualIgnoringCase(header.c_str(), name);
      if (skipping && !replaced) {
        out += sectionText;
        replaced = true;
      }
    }
    if (!skipping) out.append(old, line.start, line.next - line.start);
  }
  if (!replaced) {
    if (out.size() > start && !IsLineEnd(out.back())) out += "\r\n";
    out += sectionText;
  }
  return WriteWhole(path, out);
}

}  // namespace brivtel
