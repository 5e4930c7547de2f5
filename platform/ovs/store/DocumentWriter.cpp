/*
 * Builds a store document by appending to one string, with indents and separators spelled out as
 * literals. The constructor writes the head up to the '[', each Add appends one whole item, and
 * Finish closes the list and moves the string out, so nothing can be added after it. Separators
 * are written before an entry, not after it, which is why the count of items and the `first` flags
 * are kept.
 */
#include "DocumentWriter.h"

#include <cstdio>
#include <cstring>

#include "PropertyKey.h"

namespace ovs {

namespace {

// The 1 is spelled out here while both readers compare with kStoreDocumentVersion, so the two have
// to change together.
constexpr char kHead[] = "{\n  \"version\": 1,\n  \"items\": [";

void AppendDecimal(int32_t value, std::string* out) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* at = end;
  // The negation is done unsigned because 2147483648, the magnitude of INT32_MIN, does not fit an
  // int32_t.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // The digits are written backwards from the end of the buffer, and the body runs at least once
  // so that zero gives "0".
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  out->append(at, end);
}

// Has no one-byte form: TextValue writes characters below 0x80 itself and must not pass them here.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A property's key line up to its value: indent, quoted key, ": ".
void AppendKey(uint32_t property, std::string* out) {
  char key[10];
  WritePropertyKey(property, key);
  out->append("        \"", 9);
  out->append(key, sizeof key);
  out->append("\": ", 3);
}

}  // namespace

DocumentWriter::DocumentWriter(size_t items) {
  // A board item takes about 750 bytes.
  out_.reserve(sizeof kHead + 16 + items * 800);
  out_ += kHead;
}

void DocumentWriter::Guid(const char* key, const GUID& guid) {
  static const char kDigits[] = "0123456789ABCDEF";
  // 32 digits, four hyphens and two braces make 38; there is no terminator.
  char text[38];
  char* at = text;
  // Writes the highest digit first: 0xA910 with four digits is shifted by 12, 8, 4 and 0.
  const auto hex = [&](uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      *at++ = kDigits[(value >> shift) & 0xF];
  };
  *at++ = '{';
  hex(guid.Data1, 8);
  *at++ = '-';
  hex(guid.Data2, 4);
  *at++ = '-';
  hex(guid.Data3, 4);
  *at++ = '-';
  for (int i = 0; i < 8; ++i) {
    // The first two bytes of Data4 form the fourth group, the other six the last.
    if (i == 2) *at++ = '-';
    hex(guid.Data4[i], 2);
  }
  *at++ = '}';
  out_.append("      \"", 7);
  out_.append(key);
  out_.append("\": \"", 4);
  out_.append(text, static_cast<size_t>(at - text));
  out_ += '"';
}

// UTF-16 as UTF-8 (an unpaired surrogate as U+FFFD, as hostkit's
// conversion has it), escaped as nlohmann escapes.
void DocumentWriter::TextValue(const Text& text) {
  out_ += '"';
  const size_t units = text.size();
  for (size_t i = 0; i < units; ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\b': out_.append("\\b", 2); break;
        case '\t': out_.append("\\t", 2); break;
        case '\n': out_.append("\\n", 2); break;
        case '\f': out_.append("\\f", 2); break;
        case '\r': out_.append("\\r", 2); break;
        case '"': out_.append("\\\"", 2); break;
        case '\\': out_.append("\\\\", 2); break;
        default:
          if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out_.append(escaped, 6);
          } else {
            out_ += static_cast<char>(c);
          }
      }
      continue;
    }
    // A high surrogate that ends the text falls to the next branch. One followed by something else
    // is replaced alone, and `i` stays put so that the following unit is judged for itself.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
        exact_ = false;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      exact_ = false;
    }
    AppendUtf8(c, &out_);
  }
  out_ += '"';
}

void DocumentWriter::Add(const GUID& id, const GUID& itemClass, const Properties& properties) {
  out_.append(items_++ == 0 ? "\n    {\n" : ",\n    {\n");
  Guid("id", id);
  out_.append(",\n", 2);
  Guid("class", itemClass);
  out_.append(",\n      \"ints\": ");
  bool first = true;
  // The properties are walked twice, since one map holds both kinds and each has its own object in
  // the document.
  for (const auto& [property, value] : properties) {
    const int32_t* number = std::get_if<int32_t>(&value);
    if (!number) continue;
    out_.append(first ? "{\n" : ",\n", 2);
    first = false;
    AppendKey(property, &out_);
    AppendDecimal(*number, &out_);
  }
  out_.append(first ? "{}" : "\n      }");
  out_.append(",\n      \"texts\": ");
  first = true;
  for (const auto& [property, value] : properties) {
    const auto* text = std::get_if<std::optional<Text>>(&value);
    if (!text) continue;
    out_.append(first ? "{\n" : ",\n", 2);
    first = false;
    AppendKey(property, &out_);
    // A text value without a text is written as null, an empty text as "", so the two stay
    // distinct when read back.
    if (*text)
      TextValue(**text);
    else
      out_.append("null", 4);
  }
  out_.append(first ? "{}" : "\n      }");
  out_.append("\n    }");
}

std::string DocumentWriter::Finish() {
  // With no items the bracket closes on the same line, giving "items": [].
  out_.append(items_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
  return std::move(out_);
}

}  // namespace ovs
