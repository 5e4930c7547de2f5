// Where a document keeps its section and entry records and their texts:
// chunks of the template heap that records and texts are cut from, one
// after the other, so that a record or a text costs no heap block of its
// own. Nothing cut from the storage is freed on its own; everything goes
// with the storage. Cut pieces never move.
#pragma once

#include <cstddef>

struct TemplateStorageChunk;

struct TemplateStorage {
  TemplateStorageChunk* chunks;  // newest first; the first is the one being cut
  size_t nextChunkSize;          // bytes of the next ordinary chunk
};

// An empty storage (no chunk yet); it cannot fail.
void TemplateStorage_Init(TemplateStorage* storage) noexcept;
// Frees every chunk; the storage is empty again.
void TemplateStorage_Release(TemplateStorage* storage) noexcept;

// `bytes` bytes aligned for any record of the reader (pointer alignment),
// or null when the heap refuses a new chunk (the storage then unchanged).
void* TemplateStorage_Take(TemplateStorage* storage, size_t bytes) noexcept;
// Room for a text of `length` bytes and its terminator (which is stored;
// the bytes before it are the caller's to fill); null when the heap
// refuses a new chunk.
char* TemplateStorage_NewText(TemplateStorage* storage, size_t length) noexcept;
// A copy of the `length` bytes at `text`, terminated; null when the heap
// refuses a new chunk.
char* TemplateStorage_CopyText(TemplateStorage* storage, const char* text,
                               size_t length) noexcept;
