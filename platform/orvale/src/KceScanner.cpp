#include "orvale/KceScanner.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "orvale/Base64.h"
#include "orvale/GuidText.h"

namespace orvale {

namespace {

// The bytes that a string holds as they are: printable ASCII but the quote
// and the backslash. One look-up a byte.
struct PlainBytes {
  bool byte[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) byte[c] = c != '"' && c != '\\';
  }
};
constexpr PlainBytes kPlain;

// One pass over the text; every reader answers false to decline.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}

  bool Document(KceFile::Streams* streams) {
    bool format = false, version = false, read = false;
    if (!Take('{')) return false;
    if (Take('}')) return false;  // no keys at all
    do {
      std::string key;
      if (!String(&key) || !Take(':')) return false;
      if (key == "format" && !format) {
        std::string value;
        if (!String(&value) || value != "orvale-kce") return false;
        format = true;
      } else if (key == "version" && !version) {
        uint64_t value = 0;
        if (!Count(&value) || value != 1) return false;
        version = true;
      } else if (key == "streams" && !read) {
        if (!Streams(streams)) return false;
        read = true;
      } else {
        return false;
      }
    } while (Take(','));
    if (!Take('}') || !format || !version || !read) return false;
    Blanks();
    return at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  // `c` after any blanks, taken when it is there.
  bool Take(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string of ASCII with the short escapes, appended to `out`.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    const size_t size = text_.size();
    for (;;) {
      // The plain run up to the next quote, escape or byte to decline.
      size_t end = at_;
      while (end < size && kPlain.byte[static_cast<unsigned char>(text_[end])]) ++end;
      out->append(text_, at_, end - at_);
      at_ = end;
      if (at_ >= size) return false;
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\' || at_ >= size) return false;  // a control byte, or beyond ASCII
      switch (text_[at_++]) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        default: return false;  // "\u" and anything else
      }
    }
  }

  // A byte count: digits without a leading zero, then no fraction or
  // exponent (JSON's grammar allows nothing else after a number here).
  bool Count(uint64_t* value) {
    Blanks();
    const size_t start = at_;
    uint64_t n = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (at_ - start == 19) return false;  // beyond what surely fits
      n = n * 10 + static_cast<uint64_t>(text_[at_] - '0');
      ++at_;
    }
    if (at_ == start || (text_[start] == '0' && at_ - start > 1)) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
      return false;
    *value = n;
    return true;
  }

  bool Streams(KceFile::Streams* streams) {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      std::string key;
      if (!String(&key) || !Take(':')) return false;
      const std::optional<GUID> id = GuidFromText(key);
      if (!id || streams->count(*id)) return false;
      Bytes bytes;
      if (!Stream(&bytes)) return false;
      streams->emplace(*id, std::move(bytes));
    } while (Take(','));
    return Take('}');
  }

  bool Stream(Bytes* bytes) {
    std::optional<std::string> encoding, lineEnd, data;
    std::optional<uint64_t> size;
    // The lines of a text stream one after another, each ending where
    // `lineEnds` says: one block for them all, not one for each.
    bool lines = false;
    std::string lineText;
    std::vector<size_t> lineEnds;
    if (!Take('{')) return false;
    if (Take('}')) return false;
    do {
      std::string key;
      if (!String(&key) || !Take(':')) return false;
      if (key == "encoding" && !encoding) {
        if (!String(&encoding.emplace())) return false;
      } else if (key == "size" && !size) {
        if (!Count(&size.emplace())) return false;
      } else if (key == "line_end" && !lineEnd) {
        if (!String(&lineEnd.emplace())) return false;
      } else if (key == "lines" && !lines) {
        if (!Lines(&lineText, &lineEnds)) return false;
        lines = true;
      } else if (key == "data" && !data) {
        if (!String(&data.emplace())) return false;
      } else {
        return false;
      }
    } while (Take(','));
    if (!Take('}') || !encoding || !size) return false;
    std::string joined;
    if (*encoding == "text") {
      if (!lineEnd || !lines || data) return false;
      if (*lineEnd != "crlf" && *lineEnd != "lf") return false;
      const std::string separator = *lineEnd == "crlf" ? "\r\n" : "\n";
      const size_t total =
          lineText.size() + (lineEnds.empty() ? 0 : (lineEnds.size() - 1) * separator.size());
      if (total != *size) return false;
      joined.reserve(total);
      size_t start = 0;
      for (size_t i = 0; i < lineEnds.size(); ++i) {
        if (i > 0) joined += separator;
        joined.append(lineText, start, lineEnds[i] - start);
        start = lineEnds[i];
      }
    } else if (*encoding == "base64") {
      if (!data || lineEnd || lines) return false;
      std::optional<std::string> decoded = Base64Decode(*data);
      if (!decoded) return false;
      joined = std::move(*decoded);
    } else {
      return false;
    }
    if (joined.size() != *size) return false;
    bytes->assign(joined.begin(), joined.end());
    return true;
  }

  bool Lines(std::string* text, std::vector<size_t>* ends) {
    if (!Take('[')) return false;
    if (Take(']')) return true;
    do {
      if (!String(text)) return false;
      ends->push_back(text->size());
    } while (Take(','));
    return Take(']');
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

bool ScanKceDocument(const std::string& text, KceFile::Streams* streams) {
  streams->clear();
  return Scanner(text).Document(streams);
}

}  // namespace orvale
