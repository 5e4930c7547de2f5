/*
 * Converts between wide text and UTF-8, ASCII or Shift-JIS under the calling rules of the Windows
 * functions. A public call checks its arguments, maps the code page to an encoding and runs Widen
 * or Narrow over the input, one character at a time, into a Sink. The sink goes on counting when
 * the buffer is full, so the same pass both measures and converts, and Finish turns the count into
 * a result or an error. UTF-8 is handled directly, while Shift-JIS relies on iconv for its
 * double-byte characters.
 */
#include <iconv.h>

#include <cstring>

#include "ks_posix/errors.h"
#include "ks_posix/text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// What Windows gives for a Shift-JIS byte sequence without a mapping.
constexpr char32_t kShiftJisReplacement = 0x30FB;

enum class Encoding { Utf8, Ascii, ShiftJis, Unsupported };

Encoding EncodingOf(UINT codePage) {
  switch (codePage) {
    // The default code page is UTF-8, in agreement with GetACP.
    case CP_ACP:
    case CP_UTF8: return Encoding::Utf8;
    case 20127: return Encoding::Ascii;
    case 932: return Encoding::ShiftJis;
    default: return Encoding::Unsupported;
  }
}

// Collects output units: counts them always, stores while there is room.
template <typename Unit>
struct Sink {
  // Null means that units are only counted, and then there is no overflow.
  Unit* out;
  size_t room;
  size_t count = 0;

  void Put(Unit unit) {
    if (out && count < room) out[count] = unit;
    ++count;
  }
  bool Overflowed() const { return out && count > room; }
};

void PutWide(Sink<WCHAR>& sink, char32_t cp) {
  if (cp >= 0x10000) {
    // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    cp -= 0x10000;
    sink.Put(static_cast<WCHAR>(0xD800 + (cp >> 10)));
    sink.Put(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
  } else {
    sink.Put(static_cast<WCHAR>(cp));
  }
}

// Decodes one UTF-8 sequence at `p`; returns its code point, or -1 when the
// bytes do not start a valid sequence. `used` receives the bytes consumed
// (for an invalid sequence, its maximal valid beginning, at least 1).
long DecodeUtf8(const unsigned char* p, size_t left, size_t& used) {
  // Set before any return, so a caller that skips a bad sequence moves on by at least one byte.
  used = 1;
  const unsigned char lead = p[0];
  if (lead < 0x80) return lead;
  size_t length;
  char32_t cp;
  // The range allowed for the next byte. Some leads narrow it for the second byte, and the loop
  // widens it again for the rest.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= left) return -1;
    const unsigned char c = p[i];
    if (c < low || c > high) return -1;
    low = 0x80;
    high = 0xBF;
    // Each byte adds six bits: E3 81 82 goes through 0x3 and 0xC1 to 0x3042.
    cp = (cp << 6) | (c & 0x3F);
    // Grows only after a byte was accepted. E3 81 at the end of the input reports 2 and becomes
    // one replacement, while E3 41 reports 1, so that 41 is decoded by itself.
    used = i + 1;
  }
  used = length;
  return static_cast<long>(cp);
}

// Reads one code point from wide text; a lone surrogate gives -1.
long NextWide(const WCHAR* p, size_t left, size_t& used) {
  used = 1;
  const char32_t unit = p[0];
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (left > 1 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      used = 2;
      return static_cast<long>(0x10000 + ((unit - 0xD800) << 10) + (p[1] - 0xDC00));
    }
    // Only the high surrogate is consumed; the unit after it is read on its own next.
    return -1;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return -1;
  return static_cast<long>(unit);
}

// One iconv conversion between Shift-JIS and UTF-16LE, opened at first use
// and closed with the object.
class Converter {
 public:
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  ~Converter() {
    // A converter that was never asked for has no descriptor to close.
    if (opened_ && Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() {
    if (!opened_) {
      cd_ = iconv_open(to_, from_);
      // Set even when opening failed, so the attempt is not repeated for every character.
      opened_ = true;
    }
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }

  // Converts the whole input; returns output bytes, or -1 when it has no
  // mapping, is incomplete, or iconv is unavailable.
  long Convert(const char* in, size_t inBytes, char* out, size_t outBytes) {
    if (!Valid()) return -1;
    // Puts the descriptor back in its initial state, since an earlier conversion may have failed
    // halfway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t srcLeft = inBytes, dstLeft = outBytes;
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
      return -1;
    return static_cast<long>(dst - out);
  }

 private:
  const char* to_;
  const char* from_;
  bool opened_ = false;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

bool IsShiftJisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Returns false when invalid input was met and `strict` asks for an error.
bool Widen(Encoding encoding, const unsigned char* p, size_t n, bool strict, Sink<WCHAR>& sink) {
  if (encoding == Encoding::Utf8) {
    for (size_t i = 0; i < n;) {
      size_t used;
      const long cp = DecodeUtf8(p + i, n - i, used);
      if (cp < 0) {
        if (strict) return false;
        sink.Put(static_cast<WCHAR>(kReplacement));
      } else {
        PutWide(sink, static_cast<char32_t>(cp));
      }
      i += used;
    }
    return true;
  }
  if (encoding == Encoding::Ascii) {
    // Windows keeps the low seven bits of every byte.
    for (size_t i = 0; i < n; ++i) sink.Put(static_cast<WCHAR>(p[i] & 0x7F));
    return true;
  }
  Converter converter("UTF-16LE", "CP932");
  // Without a converter the call fails even if invalid input would be tolerated.
  if (!converter.Valid()) return false;
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      sink.Put(c);
      ++i;
      continue;
    }
    // Bytes that Windows maps to fixed code points rather than refusing.
    if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      // 0xFD, 0xFE and 0xFF become 0xF8F1, 0xF8F2 and 0xF8F3.
      sink.Put(static_cast<WCHAR>(c == 0x80 ? 0x0080 : c == 0xA0 ? 0xF8F0 : 0xF8F1 + (c - 0xFD)));
      ++i;
      continue;
    }
    // A lead byte at the very end is passed alone; iconv refuses it as incomplete, and it is then
    // treated as invalid input.
    const size_t length = IsShiftJisLead(c) && i + 1 < n ? 2 : 1;
    char units[8];
    const long bytes =
        converter.Convert(reinterpret_cast<const char*>(p + i), length, units, sizeof units);
    if (bytes <= 0) {
      if (strict) return false;
      sink.Put(static_cast<WCHAR>(kShiftJisReplacement));
      i += length;
      continue;
    }
    // The output is UTF-16LE, low byte first: 42 30 is put together as 0x3042 on any host.
    for (long k = 0; k + 1 < bytes; k += 2)
      sink.Put(static_cast<WCHAR>(static_cast<unsigned char>(units[k]) |
                                  (static_cast<unsigned char>(units[k + 1]) << 8)));
    i += length;
  }
  return true;
}

bool Narrow(Encoding encoding, const WCHAR* p, size_t n, bool strict, char defaultChar,
            BOOL* usedDefault, Sink<char>& sink) {
  // Costs nothing for the other encodings, because iconv is opened by the first Valid call, made
  // here for Shift-JIS alone.
  Converter converter("CP932", "UTF-16LE");
  if (encoding == Encoding::ShiftJis && !converter.Valid()) return false;
  for (size_t i = 0; i < n;) {
    size_t used;
    const long cp = NextWide(p + i, n - i, used);
    if (encoding == Encoding::Utf8) {
      char32_t c = static_cast<char32_t>(cp);
      if (cp < 0) {
        if (strict) return false;
        c = kReplacement;
      }
      // The length follows from the size of the code point: U+3042 takes three bytes, E3 81 82.
      if (c < 0x80) {
        sink.Put(static_cast<char>(c));
      } else if (c < 0x800) {
        sink.Put(static_cast<char>(0xC0 | (c >> 6)));
        sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        sink.Put(static_cast<char>(0xE0 | (c >> 12)));
        sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        sink.Put(static_cast<char>(0xF0 | (c >> 18)));
        sink.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
      }
    } else if (cp >= 0 && cp < 0x80) {
      sink.Put(static_cast<char>(cp));
    } else {
      char bytes[8];
      long count = -1;
      // ASCII output and lone surrogates skip the conversion and keep the count of -1, which leads
      // to the default character. A surrogate pair is one code point and so gives one default
      // character, not two.
      if (encoding == Encoding::ShiftJis && cp >= 0) {
        char units[4];
        for (size_t k = 0; k < used; ++k) {
          // Writes the low byte first by hand, to match UTF-16LE whatever the host's byte order
          // is.
          units[2 * k] = static_cast<char>(p[i + k] & 0xFF);
          units[2 * k + 1] = static_cast<char>(p[i + k] >> 8);
        }
        count = converter.Convert(units, 2 * used, bytes, sizeof bytes);
      }
      if (count <= 0) {
        sink.Put(defaultChar);
        if (usedDefault) *usedDefault = TRUE;
      } else {
        for (long k = 0; k < count; ++k) sink.Put(bytes[k]);
      }
    }
    i += used;
  }
  return true;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Checks and sizes a conversion's input the way Windows does: -1 means a
// NUL-terminated text whose terminator is converted too.
template <typename Unit>
bool InputLength(const Unit* text, int length, size_t& n) {
  // A length of 0 is an error and not an empty text, and -1 is the one negative value with a
  // meaning.
  if (!text || length == 0 || length < -1) return false;
  if (length == -1) {
    n = 0;
    while (text[n] != 0) ++n;
    // Counts the terminator, so the output is terminated too. With an explicit length nothing is
    // added to the input.
    ++n;
  } else {
    n = static_cast<size_t>(length);
  }
  return true;
}

template <typename Unit>
int Finish(const Sink<Unit>& sink) {
  // The result is an int, and this is the largest count it can carry.
  if (sink.count > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  // By now the buffer already holds as many units as fitted, although the call reports failure.
  if (sink.Overflowed()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(sink.count);
}

}  // namespace

KSPOSIX_API UINT GetACP(void) { return CP_UTF8; }

KSPOSIX_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR out,
                                    int units) {
  size_t n;
  if (!InputLength(text, bytes, n) || units < 0 || (units > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  const Encoding encoding = EncodingOf(codePage);
  if (encoding == Encoding::Unsupported) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed =
      encoding == Encoding::Utf8 ? MB_ERR_INVALID_CHARS : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);
  // With no room the sink gets a null buffer even if the caller passed a pointer, which makes the
  // call return the size needed.
  Sink<WCHAR> sink{units > 0 ? out : nullptr, static_cast<size_t>(units)};
  if (!Widen(encoding, reinterpret_cast<const unsigned char*>(text), n,
             (flags & MB_ERR_INVALID_CHARS) != 0, sink))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Finish(sink);
}

KSPOSIX_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR out,
                                    int bytes, LPCCH defaultChar, LPBOOL usedDefaultChar) {
  size_t n;
  if (!InputLength(text, units, n) || bytes < 0 || (bytes > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  const Encoding encoding = EncodingOf(codePage);
  if (encoding == Encoding::Unsupported) return Fail(ERROR_INVALID_PARAMETER);
  if (encoding == Encoding::Utf8) {
    // UTF-8 can express every code point, so a default character has no use there, and Windows
    // refuses these arguments as well.
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~WC_ERR_INVALID_CHARS) return Fail(ERROR_INVALID_FLAGS);
  }
  // Cleared up front because Narrow does no more than set it.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  Sink<char> sink{bytes > 0 ? out : nullptr, static_cast<size_t>(bytes)};
  // The question mark stands in when the caller names no default character.
  if (!Narrow(encoding, text, n, (flags & WC_ERR_INVALID_CHARS) != 0,
              defaultChar ? *defaultChar : '?', usedDefaultChar, sink))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Finish(sink);
}
