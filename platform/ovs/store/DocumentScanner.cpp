/*
 * Recognises one store document by recursive descent over its bytes and fills the items as values
 * are met. Document drives Members, which reads each key and hands it to a callback that picks the
 * value reader; Items, Item and Properties nest in the same way. They share one cursor, at_, which
 * only moves forward, and a false from any of them runs straight up to ScanStoreDocument, leaving
 * cursor and items where they stood. A value reader expects the cursor on the first byte of its
 * value, its caller having skipped the space.
 */
#include "DocumentScanner.h"

#include <algorithm>
#include <cstring>

#include "GuidText.h"
#include "PropertyKey.h"

namespace ovs {

namespace {

// One pass over a document; every method answers false to decline.
class DocumentScanner {
 public:
  DocumentScanner(const char* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

  bool Document(std::vector<ItemView>* items) {
    SkipSpace();
    if (!Take('{')) return false;
    bool version = false;
    bool list = false;
    // Testing the flag along with the name makes a repeated key fall through to the last return,
    // so it declines like an unknown one. The two keys may come in either order.
    if (!Members([&](const std::string& key) {
          if (key == "version" && !version) {
            int64_t value = 0;
            version = true;
            return Integer(&value) && value == kStoreDocumentVersion;
          }
          if (key == "items" && !list) {
            list = true;
            return Items(items);
          }
          return false;
        }))
      return false;
    SkipSpace();
    // Only space may follow the closing brace, and both keys must have been met: {"version":1}
    // fails here because list is still false.
    return version && list && at_ == end_;
  }

 private:
  void SkipSpace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool Take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // The members of an object whose '{' was taken, up to its '}': `member`
  // reads the value of each key (the scanner before it).
  template <typename Member>
  bool Members(Member member) {
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      if (!String(&key_)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      SkipSpace();
      // key_ is one buffer for all nesting levels, and a nested Members overwrites it while the
      // callback runs. A callback must therefore be done with its key before it reads a nested
      // object.
      if (!member(key_)) return false;
      SkipSpace();
      if (Take('}')) return true;
      // After a comma the loop goes back to String, not to the test for '}', so a trailing comma
      // declines.
      if (!Take(',')) return false;
    }
  }

  bool Items(std::vector<ItemView>* items) {
    if (!Take('[')) return false;
    items->clear();
    SkipSpace();
    if (Take(']')) return UniqueIds(*items);
    for (;;) {
      SkipSpace();
      // The item is built in place. Nothing else is appended until Item returns, so the pointer
      // into the vector stays valid.
      items->emplace_back();
      if (!Item(&items->back())) return false;
      SkipSpace();
      if (Take(']')) return UniqueIds(*items);
      if (!Take(',')) return false;
    }
  }

  // Sorts a copy of the ids so that equal ones become neighbours and one pass finds them; the
  // items keep their document order. The order memcmp gives means nothing in itself, it only has
  // to bring equal ids together.
  static bool UniqueIds(const std::vector<ItemView>& items) {
    std::vector<GUID> ids;
    ids.reserve(items.size());
    for (const ItemView& item : items) ids.push_back(item.id);
    const auto before = [](const GUID& a, const GUID& b) {
      return std::memcmp(&a, &b, sizeof a) < 0;
    };
    std::sort(ids.begin(), ids.end(), before);
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
  }

  bool Item(ItemView* item) {
    if (!Take('{')) return false;
    bool id = false;
    bool itemClass = false;
    bool ints = false;
    bool texts = false;
    // Answers false the second time a key is met, which stops the && before the value is read.
    const auto once = [](bool* seen) {
      if (*seen) return false;
      *seen = true;
      return true;
    };
    if (!Members([&](const std::string& key) {
          if (key == "id") return once(&id) && Guid(&item->id);
          if (key == "class") return once(&itemClass) && Guid(&item->itemClass);
          if (key == "ints") return once(&ints) && Properties(&item->properties, false);
          if (key == "texts") return once(&texts) && Properties(&item->properties, true);
          return false;
        }))
      return false;
    // "ints" and "texts" may be missing, which leaves the item without those properties.
    return id && itemClass;
  }

  bool Guid(GUID* guid) { return String(&value_) && GuidFromText(value_, guid); }

  // The members of "ints" (`texts` false) or "texts" into `properties`;
  // a property met before, in either, declines.
  bool Properties(ovs::Properties* properties, bool texts) {
    if (!Take('{')) return false;
    return Members([&](const std::string& key) {
      uint32_t property = 0;
      if (!PropertyFromKey(key.data(), key.size(), &property)) return false;
      PropertyValue value;
      if (!texts) {
        int64_t number = 0;
        // Ten digits reach 9999999999, which int64_t holds, so the range is tested after the
        // parse: 2147483648 declines here and -2147483648 passes.
        if (!Integer(&number) || number < INT32_MIN || number > INT32_MAX) return false;
        value = static_cast<int32_t>(number);
      } else if (end_ - at_ >= 4 && std::memcmp(at_, "null", 4) == 0) {
        at_ += 4;
        value = std::optional<Text>();
      } else {
        Text text;
        if (!WideString(&text)) return false;
        value = std::optional<Text>(std::move(text));
      }
      // emplace refuses a property already in the map. "0x1" and "0x00000001" decode to the same
      // number, so they count as one property given twice.
      return properties->emplace(property, std::move(value)).second;
    });
  }

  // A JSON integer of at most ten digits, without a fraction or an
  // exponent.
  bool Integer(int64_t* value) {
    const bool negative = Take('-');
    const char* const digits = at_;
    int64_t number = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
      number = number * 10 + (*at_ - '0');
      ++at_;
      // Tested after each digit, so the eleventh ends the loop and number stays far below the
      // limit of int64_t.
      if (at_ - digits > 10) return false;
    }
    const size_t count = static_cast<size_t>(at_ - digits);
    // A lone '-' has no digits and "01" has a leading zero; neither is a JSON number, while a
    // single "0" is.
    if (count == 0 || (count > 1 && *digits == '0')) return false;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    *value = negative ? -number : number;
    return true;
  }

  // The length of the well-formed UTF-8 sequence at `at` that starts with a
  // byte from 0x80 up, or 0 (the ranges of RFC 3629: no overlong forms, no
  // surrogates, nothing above U+10FFFF).
  size_t Utf8Length(const char* at) const {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(at[i]); };
    // The bound is tested before the byte is read, so a sequence cut off by the end of the
    // document gives 0.
    const auto in = [&](size_t i, unsigned low, unsigned high) {
      return at + i < end_ && byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      // E0 9F BF would spell U+07FF in three bytes and fails the low bound 0xA0; ED A0 80 would be
      // the surrogate U+D800 and fails the high bound 0x9F.
      const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned high = lead == 0xED ? 0x9F : 0xBF;
      return in(1, low, high) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      // F0 8F BF BF would spell U+FFFF in four bytes and fails the low bound 0x90; F4 90 80 80
      // would be 0x110000 and fails the high bound 0x8F.
      const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
      return in(1, low, high) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  bool Hex4(uint32_t* unit) {
    if (end_ - at_ < 4) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint32_t digit;
      if (!HexDigitValue(*at_++, &digit)) return false;
      value = value * 16 + digit;
    }
    *unit = value;
    return true;
  }

  // The character of the escape after a '\' (taken), as a code point.
  bool Escape(uint32_t* code) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"': *code = '"'; return true;
      case '\\': *code = '\\'; return true;
      case '/': *code = '/'; return true;
      case 'b': *code = '\b'; return true;
      case 'f': *code = '\f'; return true;
      case 'n': *code = '\n'; return true;
      case 'r': *code = '\r'; return true;
      case 't': *code = '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t unit = 0;
    if (!Hex4(&unit)) return false;
    // A low surrogate may only follow a high one, so one that comes first declines.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    *code = unit;
    return true;
  }

  // Relies on Escape for a code of at most 0x10FFFF that is no surrogate. U+00E9 becomes 0xC0 | 3
  // and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A string (UTF-8) into `out`.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    out->clear();
    for (;;) {
      // Plain ASCII is copied a run at a time; the loop below stops at a quote, a backslash, a
      // control character, a byte from 0x80 up or the end, and the code after it deals with
      // whichever it was.
      const char* const run = at_;
      while (at_ < end_ && static_cast<unsigned char>(*at_) >= 0x20 && *at_ != '"' &&
             *at_ != '\\' && static_cast<unsigned char>(*at_) < 0x80)
        ++at_;
      out->append(run, at_);
      if (at_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        uint32_t code = 0;
        if (!Escape(&code)) return false;
        AppendUtf8(code, out);
        continue;
      }
      const size_t length = Utf8Length(at_);
      if (length == 0) return false;
      out->append(at_, length);
      at_ += length;
    }
  }

  // Splits a code above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
  // 0xD800 + 0x3D and 0xDC00 + 0x200.
  static void AppendUnit(uint32_t code, Text* out) {
    if (code >= 0x10000) {
      code -= 0x10000;
      *out += static_cast<WCHAR>(0xD800 + (code >> 10));
      *out += static_cast<WCHAR>(0xDC00 + (code & 0x3FF));
    } else {
      *out += static_cast<WCHAR>(code);
    }
  }

  // A string straight into UTF-16, as the store keeps texts.
  bool WideString(Text* out) {
    // Unlike String this does not clear `out`, so the caller has to pass an empty text, as
    // Properties does.
    if (!Take('"')) return false;
    for (;;) {
      while (at_ < end_ && static_cast<unsigned char>(*at_) >= 0x20 && *at_ != '"' &&
             *at_ != '\\' && static_cast<unsigned char>(*at_) < 0x80)
        *out += static_cast<WCHAR>(*at_++);
      if (at_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      uint32_t code = 0;
      if (c == '\\') {
        ++at_;
        if (!Escape(&code)) return false;
      } else {
        const size_t length = Utf8Length(at_);
        if (length == 0) return false;
        // Where char is signed, 0xA9 widens to 0xFFFFFFA9; the mask leaves just the six payload
        // bits, 0x29.
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(at_[i]) & 0x3F; };
        if (length == 2)
          code = ((c & 0x1Fu) << 6) | byte(1);
        else if (length == 3)
          code = ((c & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
        else
          code = ((c & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
        at_ += length;
      }
      AppendUnit(code, out);
    }
  }

  const char* at_;
  const char* const end_;
  std::string key_;
  std::string value_;
};

}  // namespace

bool ScanStoreDocument(const std::string& bytes, std::vector<ItemView>* items) {
  return DocumentScanner(bytes.data(), bytes.size()).Document(items);
}

}  // namespace ovs
