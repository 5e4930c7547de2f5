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

// The first CR, LF or NUL in [p, end), or `end`. Eight bytes at a time:
// a byte that is zero after an exclusive or with a line-end character
// sets the high bit of its place in the mask (only places above the first
// such byte can be set wrongly, so the lowest set bit is exact).
const char* FindLineEnd(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const uint64_t cr = word ^ (kOnes * '\r');
    const uint64_t lf = word ^ (kOnes * '\n');
    const uint64_t mask =
        (((word - kOnes) & ~word) | ((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
    if (mask) return p + (__builtin_ctzll(mask) >> 3);
    p += 8;
  }
  while (p != end && !IsLineEnd(*p)) ++p;
  return p;
}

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
    if (first) {
      // Only the first character a call examines can be the second half of
      // a line-end pair.
      const char c = *source->position;
      if (IsLineEnd(c)) {
        // A different one is skipped; the same one ends an (empty) line.
        if (c == source->lastEnd) *lineEnded = 1;
      } else {
        buffer[stored++] = c;
      }
      --source->remaining;
      ++source->position;
      first = false;
      continue;
    }
    // The characters up to the next line end, as many as the block holds
    // and the buffer takes, in one go.
    const char* from = source->position;
    size_t room = static_cast<size_t>(source->remaining);
    if (room > max - stored) room = max - stored;
    const char* end = from + room;
    const char* p = FindLineEnd(from, end);
    std::memcpy(buffer + stored, from, static_cast<size_t>(p - from));
    stored += static_cast<size_t>(p - from);
    if (p != end) {
      source->lastEnd = *p;
      *lineEnded = 1;
      ++p;
    }
    source->remaining -= static_cast<int32_t>(p - from);
    source->position = const_cast<char*>(p);
  }
  buffer[stored] = '\0';
  if (length) *length = stored;
  if (*lineEnded) source->lines = SaturatingAdd(source->lines, 1);
  return status;
}

int32_t ReadLogicalLine(LineSource* source, char* buffer, size_t max, int* endOfInput,
                        int* lineEnded, int32_t* lineNumber) noexcept {
  return ReadLogicalLine(source, buffer, max, endOfInput, lineEnded, lineNumber, nullptr);
}

int32_t ReadLogicalLine(LineSource* source, char* buffer, size_t max, int* endOfInput,
                        int* lineEnded, int32_t* lineNumber, size_t* length) noexcept {
  int32_t status = 0;
  size_t stored = 0;
  for (;;) {
    stored = 0;
    status = ReadPhysicalLine(source, buffer, max, &stored, endOfInput, lineEnded);
    if (status < 0) {
      if (length) *length = stored;
      return status;
    }
    // With no room at all nothing can be read; dropping would never end.
    if (*endOfInput || max == 0) break;
    if (!IsBlank(buffer, stored)) {
      source->partial = *lineEnded ? 0 : SaturatingAdd(source->partial, stored);
      break;
    }
    if (*lineEnded && source->partial != 0) {
      // The blank tail of a long line.
      source->partial = 0;
      break;
    }
    // A blank line, or a blank piece inside a long line: dropped.
  }
  if (length) *length = stored;
  if (lineNumber) *lineNumber = source->lines;
  return status;
}
