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
  TemplateStorageChunk* chunk = static_cast<TemplateStorageChunk*>(
      TemplateHeap_Alloc(sizeof(TemplateStorageChunk) + size));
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

char* TemplateStorage_CopyText(TemplateStorage* storage, const char* text,
                               size_t length) noexcept {
  char* copy = TemplateStorage_NewText(storage, length);
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}
