/*
 * Allocates, doubles and frees the four buffers as one set, with a single `size` that each of them
 * is at least as large as.
 */
#include "WorkBuffers.h"

#include <cstdint>
#include <initializer_list>

#include "TemplateHeap.h"

bool WorkBuffers_Init(WorkBuffers* buffers, size_t size) noexcept {
  buffers->size = size;
  buffers->line = static_cast<char*>(TemplateHeap_Alloc(size));
  buffers->sectionName = static_cast<char*>(TemplateHeap_Alloc(size));
  buffers->key = static_cast<char*>(TemplateHeap_Alloc(size));
  buffers->value = static_cast<char*>(TemplateHeap_Alloc(size));
  // All four requests are made before this test, so each pointer is a block or null and
  // WorkBuffers_Free can take them all.
  if (buffers->line && buffers->sectionName && buffers->key && buffers->value) {
    buffers->line[0] = buffers->sectionName[0] = buffers->key[0] = buffers->value[0] = '\0';
    return true;
  }
  WorkBuffers_Free(buffers);
  return false;
}

bool WorkBuffers_Grow(WorkBuffers* buffers) noexcept {
  if (buffers->size > SIZE_MAX / 2) return false;
  const size_t size = buffers->size * 2;
  for (char** slot : {&buffers->line, &buffers->sectionName, &buffers->key, &buffers->value}) {
    char* grown = static_cast<char*>(TemplateHeap_Realloc(*slot, size));
    if (!grown) return false;
    *slot = grown;
  }
  // Set only after all four have grown: if the third fails, two are already larger, yet the old
  // size still holds for each.
  buffers->size = size;
  return true;
}

void WorkBuffers_Free(WorkBuffers* buffers) noexcept {
  TemplateHeap_Free(buffers->line);
  TemplateHeap_Free(buffers->sectionName);
  TemplateHeap_Free(buffers->key);
  TemplateHeap_Free(buffers->value);
  buffers->line = buffers->sectionName = buffers->key = buffers->value = nullptr;
  buffers->size = 0;
}
