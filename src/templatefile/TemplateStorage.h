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
char* TemplateStorage_CopyText(TemplateStorage* storage, const char* text, size_t length) noexcept;

// Bytes that grow at their end while they are filled, such as the records
// of the section being read, and then go into a storage whole: one heap
// block that is used again for the next run, or that becomes a chunk of
// the storage itself when the run is large, so that a large run is never
// copied.
struct TemplateStorageRun {
  TemplateStorageChunk* block;  // null until bytes are first added
  size_t capacity;              // bytes the block holds after its header
  size_t used;
};

void TemplateStorageRun_Init(TemplateStorageRun* run) noexcept;
// Frees the block; the run is empty again.
void TemplateStorageRun_Release(TemplateStorageRun* run) noexcept;
// The run's bytes (null while it has none); they move when the run grows.
void* TemplateStorageRun_Bytes(const TemplateStorageRun* run) noexcept;
// Room for `bytes` more at the end of the run (aligned as TemplateStorage_Take
// aligns when every piece added is a multiple of a pointer's size), or null
// when the heap refuses to grow the block (the run then unchanged).
void* TemplateStorageRun_Extend(TemplateStorageRun* run, size_t bytes) noexcept;
// Moves the run's bytes into `storage`, where they stay in place from then
// on, and empties the run: where they now are, or null when the heap
// refuses the room (the run then unchanged). Null for an empty run.
void* TemplateStorage_KeepRun(TemplateStorage* storage, TemplateStorageRun* run) noexcept;
