// libFuzzer target: the fuzzer's bytes as a template, read in place with
// TemplateDocument_ReadMemory, then every section and entry walked. The
// input's length picks the document's options, so each input is read one
// deterministic way.
#include <cstdint>
#include <cstring>

#include "templatefile/TemplateDocument.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool Trimmed(const char* text) {
  const size_t length = std::strlen(text);
  return length > 0 && !Blank(text[0]) && !Blank(text[length - 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TemplateDocument* document = TemplateDocument_Create(static_cast<int>(size & 1));
  if (!document) return 0;
  document->allowEmptyValues = static_cast<int32_t>((size >> 1) & 1);
  document->caseSensitive = static_cast<int32_t>((size >> 2) & 1);
  const int32_t result = TemplateDocument_ReadMemory(document, data, size);
  Check(result == TPL_OK || result == TPL_E_ENCODING);
  Check(document->path[0] == '\0' && document->lastWrite == 0);
  const int32_t count = TemplateDocument_SectionCount(document);
  for (int32_t i = 1; i <= count; ++i) {
    const char* name = nullptr;
    Check(TemplateDocument_SectionName(document, i, &name) == 1);
    Check(Trimmed(name) && std::strchr(name, ']') == nullptr);
    const TemplateSection* section = TemplateDocument_Section(document, i);
    for (int32_t e = 1; e <= TemplateSection_EntryCount(section); ++e) {
      const TemplateEntry* entry = TemplateSection_Entry(section, e);
      // Keys are trimmed, except that the base name of a joined key ("a  Line1"
      // gives "a ") may end in white space.
      Check(entry->key[0] != '\0' && !Blank(entry->key[0]));
      Check(std::strchr(entry->key, '=') == nullptr);
      Check(entry->line >= section->line);
      Check(std::strlen(entry->value) <= size);
    }
  }
  Check(TemplateDocument_SectionName(document, count + 1, nullptr) == 0);
  TemplateDocument_Free(document);
  return 0;
}
