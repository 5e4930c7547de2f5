#include "LineSource.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "TemplateHeap.h"
#include "TemplateResult.h"
#include "TextRules.h"

int32_t FileReadFn(void* context, size_t wanted, size_t* delivered, void* buffer) noexcept {
  FILE* stream = static_cast<FILE*>(context);
  *delivered = std::fread(buffer, 1, wanted, stream);
  return std::ferror(stream) ? TPL_E_READ : 0;
}

int32_t MemoryReadFn(void* context, size_t wanted, size_t* delivered, void* buffer) noexcept {
  MemorySpan* span = static_cast<MemorySpan*>(context);
  const size_t n = wanted < span->left ? wanted : span->left;
  if (n) std::memcpy(buffer, span->next, n);
  span->next += n;
  span->left -= n;
  *delivered = n;
  return 0;
}

LineSource* LineSource_Create(ReadFn readFn, void* context) noexcept {
  LineSource* source = static_cast<LineSource*>(TemplateHeap_Alloc(sizeof(LineSource)));
  char* block = static_cast<char*>(TemplateHeap_Alloc(kLineSourceBlockSize));
  if (!source || !block) {
    TemplateHeap_Free(source);
    TemplateHeap_Free(block);
    return nullptr;
  }
  source->context = context;
  source->readFn = readFn ? readFn : &FileReadFn;
  source->block = block;
  source->remaining = 0;
  source->position = block;
  source->lines = 0;
  source->partial = 0;
  source->lastEnd = '\0';
  return source;
}

void LineSource_Free(LineSource* source) noexcept {
  if (!source) return;
  TemplateHeap_Free(source->block);
  TemplateHeap_Free(source);
}

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Counters saturate instead of wrapping on absurdly large inputs.
int32_t SaturatingAdd(int32_t value, size_t add) {
  const size_t room = static_cast<size_t>(INT32_MAX - value);
  return add >= room ? INT32_MAX : value + static_cast<int32_t>(add);
}

}  // namespace

int32_t ReadPhysicalLine(LineSource* source, char* buffer, size_t max, size_t* length,
                         int* endOfInput, int* lineEnded) noexcept {
  *endOfInput = 0;
  *lineEnded = 0;
  size_t stored = 0;
  bool first = true;
  int32_t status = 0;
  while (!*endOfInput && !*lineEnded && stored < max) {
    if (source->remaining == 0) {
      size_t delivered = 0;
      status = source->readFn(source->context, kLineSourceBlockSize, &delivered, source->block);
      if (status < 0) {
        buffer[stored] = '\0';
        if (length) *length = stored;
        return status;
      }
      // A read function may not deliver more than the block holds.
      if (delivered > kLineSourceBlockSize) delivered = kLineSourceBlockSize;
      source->position = source->block;
      source->remaining = static_cast<int32_t>(delivered);
      if (delivered == 0) {
        if (stored > 0)
          *lineEnded = 1;
        else
          *endOfInput = 1;
        continue;
      }
    }
    const char c = *source->position;
    if (IsLineEnd(c)) {
      if (!(first && c != source->lastEnd)) {
        source->lastEnd = c;
        *lineEnded = 1;
      }
    } else {
      buffer[stored++] = c;
    }
    --source->remaining;
    ++source->position;
    first = false;
  }
  buffer[stored] = '\0';
  if (length) *length = stored;
  if (*lineEnded) source->lines = SaturatingAdd(source->lines, 1);
  return status;
}

int32_t ReadLogicalLine(LineSource* source, char* buffer, size_t max, int* endOfInput,
                        int* lineEnded, int32_t* lineNumber) noexcept {
  int32_t status = 0;
  for (;;) {
    size_t length = 0;
    status = ReadPhysicalLine(source, buffer, max, &length, endOfInput, lineEnded);
    if (status < 0) return status;
    // With no room at all nothing can be read; dropping would never end.
    if (*endOfInput || max == 0) break;
    if (!IsBlank(buffer, length)) {
      source->partial = *lineEnded ? 0 : SaturatingAdd(source->partial, length);
      break;
    }
    if (*lineEnded && source->partial != 0) {
      // The blank tail of a long line.
      source->partial = 0;
      break;
    }
    // A blank line, or a blank piece inside a long line: dropped.
  }
  if (lineNumber) *lineNumber = source->lines;
  return status;
}
