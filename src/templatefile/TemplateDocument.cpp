#include "TemplateDocument.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "TemplateHeap.h"
#include "TemplateInternals.h"
#include "TemplateRecords.h"
#include "WorkBuffers.h"
#include "support/Handles.h"

TemplateDocument* TemplateDocument_Create(int sorted) noexcept {
  TemplateDocument* document =
      static_cast<TemplateDocument*>(TemplateHeap_Alloc(sizeof(TemplateDocument)));
  if (!document) return nullptr;
  document->sections = OrderedList_Create(sizeof(TemplateSection*));
  if (!document->sections) {
    TemplateHeap_Free(document);
    return nullptr;
  }
  document->sorted = sorted ? 1 : 0;
  document->caseSensitive = 0;
  document->firstIgnoredLine = -1;
  document->allowEmptyValues = 0;
  document->path[0] = '\0';
  document->lastWrite = 0;
  TemplateStorage_Init(&document->storage);
  return document;
}

void TemplateDocument_Free(TemplateDocument* document) noexcept {
  if (!document) return;
  // The records of sections and entries, and every text, are the storage's.
  OrderedList_Free(document->sections);
  TemplateStorage_Release(&document->storage);
  TemplateHeap_Free(document);
}

int32_t TemplateDocument_SectionCount(const TemplateDocument* document) noexcept {
  if (!document) return 0;
  const size_t count = OrderedList_Count(document->sections);
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

TemplateSection* TemplateDocument_Section(const TemplateDocument* document,
                                          int32_t index) noexcept {
  if (!document || index < 1) return nullptr;
  TemplateSection** slot =
      static_cast<TemplateSection**>(OrderedList_At(document->sections, index));
  return slot ? *slot : nullptr;
}

int TemplateDocument_SectionName(const TemplateDocument* document, int32_t index,
                                 const char** name) noexcept {
  const TemplateSection* section = TemplateDocument_Section(document, index);
  if (!section || !name) return 0;
  *name = section->name;
  return 1;
}

int32_t TemplateSection_EntryCount(const TemplateSection* section) noexcept {
  if (!section) return 0;
  return section->entryCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(section->entryCount);
}

TemplateEntry* TemplateSection_Entry(const TemplateSection* section, int32_t index) noexcept {
  if (!section || index < 1 || static_cast<size_t>(index) > section->entryCount) return nullptr;
  return section->entries + (index - 1);
}

namespace {

struct ParseState {
  TemplateDocument* document;
  TemplateSection* current;  // the section entries go to; null before the first header
  TemplateStorageRun run;    // the current section's entries, until the next header
  SharedTexts texts;
};

// The current section takes the entries gathered for it.
bool KeepEntries(ParseState* state) {
  return !state->current ||
         TemplateSection_KeepEntries(state->current, &state->document->storage, &state->run);
}

// Acts on one complete line of `length` characters; TPL_OK or TPL_E_NOMEM.
int32_t ProcessLine(ParseState* state, const char* line, size_t length, int32_t lineNumber) {
  LineParts parts{};
  int32_t kind = ClassifyLineParts(line, length, &parts);
  if (kind == kLineEmptyValue) kind = state->document->allowEmptyValues ? kLineEntry : kLineIgnored;
  switch (kind) {
    case kLineSection: {
      if (!KeepEntries(state)) return TPL_E_NOMEM;
      TemplateSection* section = TemplateSection_Create(
          &state->document->storage, parts.first, static_cast<size_t>(parts.last - parts.first),
          state->document->sorted, lineNumber);
      // A record the list cannot take is not silently lost: the read fails.
      if (!section || !OrderedList_Append(&state->document->sections, &section)) return TPL_E_NOMEM;
      state->current = section;
      return TPL_OK;
    }
    case kLineEntry: {
      if (!state->current) return TPL_OK;  // before the first header: dropped
      // An entry that cannot be kept leaves its texts in the storage until
      // the document goes.
      if (!TemplateEntry_Append(&state->run, &state->texts, parts, lineNumber, true))
        return TPL_E_NOMEM;
      return TPL_OK;
    }
    case kLineIgnored:
      if (state->document->firstIgnoredLine == -1) state->document->firstIgnoredLine = lineNumber;
      return TPL_OK;
    default: return TPL_OK;
  }
}

int32_t ParseLines(ParseState* state, LineSource* source, WorkBuffers* buffers) {
  for (;;) {
    int endOfInput = 0;
    int lineEnded = 0;
    int32_t lineNumber = 0;
    size_t length = 0;
    int32_t status = ReadLogicalLine(source, buffers->line, buffers->size - 1, &endOfInput,
                                     &lineEnded, &lineNumber, &length);
    if (status < 0) return status;
    // A line longer than the buffers: grow them all and read on after what
    // is already there.
    while (!lineEnded && !endOfInput) {
      const size_t old = buffers->size;
      if (!WorkBuffers_Grow(buffers)) return TPL_E_NOMEM;
      size_t piece = 0;
      status = ReadLogicalLine(source, buffers->line + old - 1, buffers->size - old, &endOfInput,
                               &lineEnded, &lineNumber, &piece);
      if (status < 0) return status;
      length = old - 1 + piece;
    }
    if (endOfInput) {
      // A line that exactly filled the buffers and then met the end of the
      // input was never completed, so it is not counted yet: it is the
      // line after the last one counted.
      if (buffers->line[0] != '\0') {
        const int32_t last = lineNumber == INT32_MAX ? lineNumber : lineNumber + 1;
        status = ProcessLine(state, buffers->line, length, last);
        if (status < 0) return status;
      }
      return TPL_OK;
    }
    status = ProcessLine(state, buffers->line, length, lineNumber);
    if (status < 0) return status;
  }
}

}  // namespace

int32_t TemplateDocument_Read(TemplateDocument* document, LineSource* source) noexcept {
  if (!document || !source) return TPL_E_NOMEM;
  WorkBuffers buffers;
  if (!WorkBuffers_Init(&buffers, kFirstLineBufferSize)) return TPL_E_NOMEM;
  ParseState state;
  state.document = document;
  state.current = nullptr;
  TemplateStorageRun_Init(&state.run);
  SharedTexts_Init(&state.texts, &document->storage);
  int32_t result = ParseLines(&state, source, &buffers);
  // The last section takes its entries, also after a failure: the document
  // keeps what was built before it.
  if (!KeepEntries(&state) && result == TPL_OK) result = TPL_E_NOMEM;
  TemplateStorageRun_Release(&state.run);
  WorkBuffers_Free(&buffers);
  if (result == TPL_OK) {
    result = JoinContinuedEntries(document);
    if (result == TPL_OK && document->sorted) TemplateDocument_Sort(document);
  }
  return result;
}

namespace {

// Where the text starts, by the first `n` bytes of the input (at most 4
// are looked at): 3 after a UTF-8 byte-order mark, else 0; TPL_E_ENCODING
// for a UTF-16 or UTF-32 one.
int32_t TextStart(const unsigned char* head, size_t n, size_t* start) {
  if (n >= 4 && ((head[0] == 0xFF && head[1] == 0xFE && head[2] == 0x00 && head[3] == 0x00) ||
                 (head[0] == 0x00 && head[1] == 0x00 && head[2] == 0xFE && head[3] == 0xFF)))
    return TPL_E_ENCODING;
  *start = (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) ? 3 : 0;
  if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    return TPL_E_ENCODING;
  return TPL_OK;
}

// Parses through a new line source over `readFn` and `context`. Once the
// source exists the document records where the text came from: the file
// `path` (at most 255 bytes of it) and its last-write time, or for memory
// (null `path`) an empty path and 0. A read that cannot start leaves both.
int32_t ReadFrom(TemplateDocument* document, ReadFn readFn, void* context, const char* path) {
  LineSource* source = LineSource_Create(readFn, context);
  if (!source) return TPL_E_NOMEM;
  if (path) {
    const size_t length = std::strlen(path);
    const size_t kept = length < kTemplatePathSize ? length : kTemplatePathSize - 1;
    std::memcpy(document->path, path, kept);
    document->path[kept] = '\0';
    GetFileWriteTime(path, &document->lastWrite);
  } else {
    document->path[0] = '\0';
    document->lastWrite = 0;
  }
  const int32_t result = TemplateDocument_Read(document, source);
  LineSource_Free(source);
  return result;
}

int32_t ReadOpenFile(TemplateDocument* document, FILE* file, const char* path) {
  unsigned char head[4] = {0, 0, 0, 0};
  size_t start = 0;
  const int32_t encoding = TextStart(head, std::fread(head, 1, sizeof head, file), &start);
  if (encoding != TPL_OK) return encoding;
  const int seek = std::fseek(file, static_cast<long>(start), SEEK_SET);
  if (seek != 0) return seek < 0 ? seek : TPL_E_READ;
  return ReadFrom(document, nullptr, file, path);
}

}  // namespace

int32_t TemplateDocument_ReadFile(TemplateDocument* document, const char* path) noexcept {
  if (!document) return TPL_E_NOMEM;
  if (!path) return TPL_E_OPEN;
  const ks::tvk::CFile file(std::fopen(path, "rb"));
  if (!file) return TPL_E_OPEN;
  return ReadOpenFile(document, file.get(), path);
}

int32_t TemplateDocument_ReadMemory(TemplateDocument* document, const void* bytes,
                                    size_t size) noexcept {
  if (!document) return TPL_E_NOMEM;
  if (!bytes && size != 0) return TPL_E_OPEN;
  MemorySpan span{static_cast<const unsigned char*>(bytes), size};
  size_t start = 0;
  const int32_t encoding = TextStart(span.next, size, &start);
  if (encoding != TPL_OK) return encoding;
  if (start) {
    span.next += start;
    span.left -= start;
  }
  return ReadFrom(document, &MemoryReadFn, &span, nullptr);
}
