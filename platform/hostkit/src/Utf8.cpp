/*
 * Converts between UTF-16 and UTF-8 one code point at a time, and checks UTF-8 for validity. The
 * conversions report no errors: malformed input becomes U+FFFD, so bad text does not survive a
 * round trip. IsValidUtf8 runs the decoder that Utf16FromUtf8 uses, so it refuses exactly the
 * texts in which that would substitute something.
 */
#include "hostkit/Utf8.h"

namespace hostkit {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character of UTF-8 at `at`, moving past it; false (and one
// byte consumed) for a malformed sequence.
bool DecodeUtf8(const std::string& text, size_t& at, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    c = lead;
    ++at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++at;
    return false;
  }
  if (at + length > text.size()) {
    ++at;
    return false;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: C3 41
      // gives U+FFFD, then "A".
      ++at;
      return false;
    }
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates are not valid
  // in UTF-8 either.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return false;
  }
  at += length;
  c = value;
  return true;
}

}  // namespace

std::string Utf8FromUtf16(const WCHAR* text, size_t units) {
  std::string out;
  if (!text) return out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        // The index stays put, so the unit after a lone high surrogate is handled on its own next.
        c = kReplacement;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A low surrogate without a high one before it, or a high one that ends the text.
      c = kReplacement;
    }
    AppendUtf8(c, out);
  }
  return out;
}

std::string Utf8FromUtf16(const Utf16& text) { return Utf8FromUtf16(text.data(), text.size()); }

Utf16 Utf16FromUtf8(const std::string& text) {
  Utf16 out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t c;
    // A failed decode leaves c unset but has moved past one byte, so the loop still ends.
    if (!DecodeUtf8(text, at, c)) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<WCHAR>(0xD800 + (c >> 10));
      out += static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
  }
  return out;
}

bool IsValidUtf8(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    char32_t c;
    if (!DecodeUtf8(bytes, at, c)) return false;
  }
  return true;
}

}  // namespace hostkit
