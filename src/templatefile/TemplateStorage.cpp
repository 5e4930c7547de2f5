#include "TemplateStorage.h"

#include <cstdint>
#include <cstring>

#include "TemplateHeap.h"

// One block of the template heap: this header, then `size` bytes of which
// the first `used` are cut.
struct TemplateStorageChunk {
  TemplateStorageChunk* next;
  size_t size;
  size_t used;
};

namespace {

// Chunks start small, for the few records of a small file, and double up
// to a size at which the heap's own overhead no longer matters.
constexpr size_t kFirstChunkSize = 1024;
constexpr size_t kLargestChunkSize = 64 * 1024;
constexpr size_t kAlignment = alignof(void*);

static_assert(sizeof(TemplateStorageChunk) % kAlignment == 0, "chunk bytes stay aligned");

unsigned char* Bytes(TemplateStorageChunk* chunk) {
  return reinterpret_cast<unsigned char*>(chunk) + sizeof(TemplateStorageChunk);
}

TemplateStorageChunk* NewChunk(size_t size) {
  if (size > SIZE_MAX - sizeof(TemplateStorageChunk)) return nullptr;
  TemplateStorageChunk* chunk =
      static_cast<TemplateStorageChunk*>(TemplateHeap_Alloc(sizeof(TemplateStorageChunk) + size));
  if (!chunk) return nullptr;
  chunk->next = nullptr;
  chunk->size = size;
  chunk->used = 0;
  return chunk;
}

}  // namespace

void TemplateStorage_Init(TemplateStorage* storage) noexcept {
  storage->chunks = nullptr;
  storage->nextChunkSize = kFirstChunkSize;
}

void TemplateStorage_Release(TemplateStorage* storage) noexcept {
  for (TemplateStorageChunk* chunk = storage->chunks; chunk;) {
    TemplateStorageChunk* next = chunk->next;
    TemplateHeap_Free(chunk);
    chunk = next;
  }
  TemplateStorage_Init(storage);
}

namespace {

// `bytes` bytes at a multiple of `alignment` (a power of two, at most the
// chunk's own alignment) from the storage's chunks; null when the heap
// refuses a new chunk.
void* Cut(TemplateStorage* storage, size_t bytes, size_t alignment) {
  TemplateStorageChunk* current = storage->chunks;
  if (current) {
    const size_t at = (current->used + alignment - 1) & ~(alignment - 1);
    if (at <= current->size && current->size - at >= bytes) {
      current->used = at + bytes;
      return Bytes(current) + at;
    }
  }
  if (bytes > kLargestChunkSize / 4) {
    // A piece this large gets a chunk of its own behind the current one,
    // so that what is left of the current one is still cut.
    TemplateStorageChunk* own = NewChunk(bytes);
    if (!own) return nullptr;
    own->used = bytes;
    if (current) {
      own->next = current->next;
      current->next = own;
    } else {
      storage->chunks = own;
    }
    return Bytes(own);
  }
  // Chunks grow until one holds the piece (at most a quarter of the largest).
  size_t size = storage->nextChunkSize;
  while (size < bytes) size *= 2;
  TemplateStorageChunk* chunk = NewChunk(size);
  if (!chunk) return nullptr;
  storage->nextChunkSize = size < kLargestChunkSize ? size * 2 : kLargestChunkSize;
  chunk->next = current;
  chunk->used = bytes;
  storage->chunks = chunk;
  return Bytes(chunk);
}

}  // namespace

void* TemplateStorage_Take(TemplateStorage* storage, size_t bytes) noexcept {
  return Cut(storage, bytes, kAlignment);
}

char* TemplateStorage_NewText(TemplateStorage* storage, size_t length) noexcept {
  if (length == SIZE_MAX) return nullptr;
  // Texts need no alignment: they are packed end to end.
  char* text = static_cast<char*>(Cut(storage, length + 1, 1));
  if (text) text[length] = '\0';
  return text;
}

char* TemplateStorage_CopyText(TemplateStorage* storage, const char* text, size_t length) noexcept {
  char* copy = TemplateStorage_NewText(storage, length);
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

namespace {

// Runs start with room for a board section's records, and double.
constexpr size_t kFirstRunSize = 1024;

}  // namespace

void TemplateStorageRun_Init(TemplateStorageRun* run) noexcept {
  run->block = nullptr;
  run->capacity = 0;
  run->used = 0;
}

void TemplateStorageRun_Release(TemplateStorageRun* run) noexcept {
  TemplateHeap_Free(run->block);
  TemplateStorageRun_Init(run);
}

void* TemplateStorageRun_Bytes(const TemplateStorageRun* run) noexcept {
  return run->block ? Bytes(run->block) : nullptr;
}

void* TemplateStorageRun_Extend(TemplateStorageRun* run, size_t bytes) noexcept {
  if (bytes > SIZE_MAX - run->used) return nullptr;
  const size_t needed = run->used + bytes;
  if (needed > run->capacity) {
    size_t capacity = run->capacity ? run->capacity : kFirstRunSize;
    while (capacity < needed) {
      if (capacity > (SIZE_MAX - sizeof(TemplateStorageChunk)) / 2) return nullptr;
      capacity *= 2;
    }
    TemplateStorageChunk* grown = static_cast<TemplateStorageChunk*>(
        TemplateHeap_Realloc(run->block, sizeof(TemplateStorageChunk) + capacity));
    if (!grown) return nullptr;
    run->block = grown;
    run->capacity = capacity;
  }
  void* room = Bytes(run->block) + run->used;
  run->used = needed;
  return room;
}

void* TemplateStorage_KeepRun(TemplateStorage* storage, TemplateStorageRun* run) noexcept {
  if (run->used == 0) return nullptr;
  if (run->used <= kLargestChunkSize / 4) {
    // Small: copied into the storage; the block stays for the next run.
    void* kept = Cut(storage, run->used, kAlignment);
    if (!kept) return nullptr;
    std::memcpy(kept, Bytes(run->block), run->used);
    run->used = 0;
    return kept;
  }
  // Large: the block itself becomes a chunk behind the current one, never
  // copied. Its room beyond the run (less than the run again) is not cut.
  TemplateStorageChunk* chunk = run->block;
  chunk->size = run->used;
  chunk->used = run->used;
  if (TemplateStorageChunk* current = storage->chunks) {
    chunk->next = current->next;
    current->next = chunk;
  } else {
    chunk->next = nullptr;
    storage->chunks = chunk;
  }
  TemplateStorageRun_Init(run);
  return Bytes(chunk);
}
