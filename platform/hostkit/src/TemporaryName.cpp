/*
 * Makes names for temporary files beside a given path and recognises such names again. A name is
 * the path, ".tmp-" and 16 random hex digits; the tests also accept tails of other lengths,
 * upper-case digits and dashes.
 */
#include "hostkit/TemporaryName.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace hostkit {

std::string RandomHex() {
  static std::mutex mutex;
  static std::mt19937_64 random{[] {
    std::random_device device;
    const uint64_t seed =
        (uint64_t{device()} << 32) ^ device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return seed;
  }()};
  uint64_t value;
  {
    // Each draw changes the generator that all threads share; the formatting below needs no lock,
    // as it works on a local copy.
    std::lock_guard<std::mutex> lock(mutex);
    value = random();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the last digit back, so 0x2f gives fourteen zeros and then "2f".
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

std::string TemporaryNameFor(const std::string& path) { return path + ".tmp-" + RandomHex(); }

namespace {

// Whether `tail` is what follows ".tmp-": hex digits and dashes.
bool IsTemporaryTail(const std::string& name, size_t from) {
  if (from >= name.size()) return false;
  for (size_t i = from; i < name.size(); ++i) {
    const char c = name[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

}  // namespace

bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
  const std::string head = base + ".tmp-";
  return name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
         IsTemporaryTail(name, head.size());
}

bool IsTemporaryName(const std::string& name) {
  // The last marker counts, and one at position 0 is refused because no base name precedes it.
  const size_t at = name.rfind(".tmp-");
  return at != std::string::npos && at > 0 && IsTemporaryTail(name, at + 5);
}

}  // namespace hostkit
