#include "SharedTexts.h"

#include <cstdint>
#include <cstring>

namespace {

uint64_t Load8(const char* p) {
  uint64_t value = 0;
  std::memcpy(&value, p, 8);
  return value;
}

uint32_t Load4(const char* p) {
  uint32_t value = 0;
  std::memcpy(&value, p, 4);
  return value;
}

// Two numbers that together hold every byte of a text of at most 16
// bytes (with its length they tell such texts apart exactly), and some of
// a longer one: the first and the last bytes, overlapping where the text
// is short.
struct Words {
  uint64_t head;
  uint64_t tail;
};

Words WordsOf(const char* text, size_t length) {
  if (length >= 8) return {Load8(text), Load8(text + length - 8)};
  if (length >= 4) return {Load4(text), Load4(text + length - 4)};
  if (length == 0) return {0, 0};
  const auto byte = [](char c) { return static_cast<uint64_t>(static_cast<unsigned char>(c)); };
  return {byte(text[0]) | byte(text[length / 2]) << 8 | byte(text[length - 1]) << 16, 0};
}

// A slot number below 2^bits: texts that meet in one slot cost a copy,
// nothing else.
size_t SlotOf(const Words& words, size_t length, unsigned bits) {
  const uint64_t mixed = words.head * 0x9E3779B97F4A7C15ull ^ words.tail * 0xC2B2AE3D27D4EB4Full ^
                         static_cast<uint64_t>(length) * 0x165667B19E3779F9ull;
  return static_cast<size_t>((mixed ^ (mixed >> 29)) >> (64 - bits));
}

bool SameText(const SharedTexts::Slot& slot, const char* text, size_t length, const Words& words) {
  if (!slot.text || slot.length != length) return false;
  if (length > 16) return std::memcmp(slot.text, text, length) == 0;
  const Words held = WordsOf(slot.text, length);
  return held.head == words.head && held.tail == words.tail;
}

template <size_t N>
char* Shared(TemplateStorage* storage, SharedTexts::Slot (&slots)[N], const char* text,
             size_t length) {
  static_assert((N & (N - 1)) == 0, "a power of two slots");
  unsigned bits = 0;
  while ((size_t{1} << bits) < N) ++bits;
  const Words words = WordsOf(text, length);
  SharedTexts::Slot& slot = slots[SlotOf(words, length, bits)];
  if (SameText(slot, text, length, words)) return slot.text;
  char* copy = TemplateStorage_CopyText(storage, text, length);
  if (copy) slot = SharedTexts::Slot{copy, length};
  return copy;
}

}  // namespace

void SharedTexts_Init(SharedTexts* texts, TemplateStorage* storage) noexcept {
  texts->storage = storage;
  for (SharedTexts::Slot& slot : texts->keys) slot = SharedTexts::Slot{nullptr, 0};
  for (SharedTexts::Slot& slot : texts->values) slot = SharedTexts::Slot{nullptr, 0};
}

char* SharedTexts_Key(SharedTexts* texts, const char* first, size_t length) noexcept {
  return Shared(texts->storage, texts->keys, first, length);
}

char* SharedTexts_Value(SharedTexts* texts, const char* first, size_t length) noexcept {
  if (length > kLongestSharedValue) return TemplateStorage_CopyText(texts->storage, first, length);
  return Shared(texts->storage, texts->values, first, length);
}
