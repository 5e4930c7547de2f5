// A buffered line source: turns a byte stream into text lines for the
// template reader.
//
// The stream is pulled in blocks of 2084 bytes through a replaceable read
// function. CR, LF and NUL end a line; CR LF and LF CR count as one line
// end. Lines are counted, and a line longer than the caller's buffer can be
// read in several pieces.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `wanted` bytes into `buffer` and reports how many it
// delivered. A negative result is a failure; 0 bytes with a non-negative
// result is the end of the input.
typedef int32_t (*ReadFn)(void* context, size_t wanted, size_t* delivered, void* buffer);

// The default read function: `context` is a C stream opened with "rb".
// fread of `wanted` bytes; TPL_E_READ when the stream's error indicator is
// set afterwards, else 0 (a short count without error is a smaller block).
int32_t FileReadFn(void* context, size_t wanted, size_t* delivered, void* buffer) noexcept;

// Bytes in memory for MemoryReadFn: where the rest starts and how much is
// left; it moves on as it is read. The bytes are not owned.
struct MemorySpan {
  const unsigned char* next;
  size_t left;
};

// A read function over memory: `context` is a MemorySpan. Copies up to
// `wanted` of the bytes left and moves the span past them; none at the end.
// Always 0.
int32_t MemoryReadFn(void* context, size_t wanted, size_t* delivered, void* buffer) noexcept;

inline constexpr size_t kLineSourceBlockSize = 2084;

struct LineSource {
  void* context;  // passed to readFn; not owned
  ReadFn readFn;
  char* block;        // owned, kLineSourceBlockSize bytes
  int32_t remaining;  // bytes of the block not yet consumed; 0: read a new block
  char* position;     // next unconsumed byte of the block
  int32_t lines;      // lines completed so far
  int32_t partial;    // summed length of the pieces returned of the current long line
  char lastEnd;       // the line end (CR, LF or NUL) that completed the previous line
};

// A source over `readFn` (null selects FileReadFn) and `context`, or null
// when memory is exhausted. Counters start at 0, lastEnd at NUL.
LineSource* LineSource_Create(ReadFn readFn, void* context) noexcept;
// Frees the source and its block (not what `context` names); null is
// ignored.
void LineSource_Free(LineSource* source) noexcept;

// Reads the next line, or the next piece of a long one, into `buffer`: at
// most `max` characters and a terminating NUL (the buffer holds max + 1
// bytes). Sets `lineEnded` when a line end (or the end of the input after
// at least one character) completed the line, `endOfInput` when the input
// ended before any character; neither when `max` characters were stored
// first. A line end that is the first character examined and differs from
// the previous line end is the second half of a pair and is skipped.
// Answers the last status of the read function (0 if it was not called); a
// negative one ends the call at once, the characters stored so far
// terminated and the line not counted. `length` may be null.
int32_t ReadPhysicalLine(LineSource* source, char* buffer, size_t max, size_t* length,
                         int* endOfInput, int* lineEnded) noexcept;

// As ReadPhysicalLine, but skips lines that hold only white space: a blank
// piece is dropped and the next one read into the same place, except the
// blank last piece of a long line. `lineNumber` (may be null) receives the
// number of lines completed, so the physical number of the line whose end
// was last seen.
int32_t ReadLogicalLine(LineSource* source, char* buffer, size_t max, int* endOfInput,
                        int* lineEnded, int32_t* lineNumber) noexcept;
// The same, also answering in `length` (may be null) how many characters it
// stored (0 at the end of the input).
int32_t ReadLogicalLine(LineSource* source, char* buffer, size_t max, int* endOfInput,
                        int* lineEnded, int32_t* lineNumber, size_t* length) noexcept;
