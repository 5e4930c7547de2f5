/*
 * Loads a JSON document of GUID-keyed byte streams into a StreamProvider and writes the provider's
 * stored streams back to such a document. Open reads the text, Parse tries the quick scanner and
 * then the full JSON reader, and the resulting streams are stored in a new provider. SaveAs goes
 * the other way: it takes a snapshot of the provider, serializes it and writes the file
 * atomically. Failures come back as an HRESULT with an optional error text; ShapeError is thrown
 * and caught within this code.
 */
#include "orvale/KceFile.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/StrictJson.h"
#include "orvale/Base64.h"
#include "orvale/GuidText.h"
#include "orvale/KceScanner.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

// The scanner has this name and the version as literals of its own. Change them together, or it
// will go on accepting the old values before the full reader is asked.
constexpr char kFormat[] = "orvale-kce";
constexpr int kVersion = 1;

// A thrown description of what is wrong where in the document.
struct ShapeError {
  std::string where;
  std::string what;
};

// Gives one part more than there are separators, empty parts included, so joining the parts
// restores the text exactly: "a\n" splits into "a" and "". The separator must not be empty, or the
// search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t found = text.find(separator, start);
    if (found == std::string::npos) break;
    parts.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A JSON string as nlohmann's dump writes it: the short escapes, other
// control characters as \u00xx, everything else (well-formed UTF-8) as it
// is.
void AppendQuoted(const std::string& text, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  // Start of the run not yet copied. Runs are appended whole when an escape interrupts them, and
  // the last one after the loop.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        *out += "\\u00";
        *out += kHex[c >> 4];
        *out += kHex[c & 0xF];
    }
  }
  out->append(text, plain, std::string::npos);
  *out += '"';
}

// One stream's entry, at the indent of a stream of the document.
void AppendStreamEntry(const Bytes& bytes, std::string* out) {
  const std::string data(bytes.begin(), bytes.end());
  *out += "{\n      \"encoding\": ";
  // JSON strings must be valid Unicode, so bytes that are not UTF-8 go out as base64.
  if (IsValidUtf8(data)) {
    // A single CRLF makes it the separator of the whole stream. A lone line feed then stays inside
    // its line as an escape: "a\r\nb\nc" gives the lines "a" and "b\nc", and joining them with
    // CRLF restores the same bytes.
    const bool crlf = data.find("\r\n") != std::string::npos;
    *out += "\"text\",\n      \"size\": " + std::to_string(data.size()) +
            ",\n      \"line_end\": " + (crlf ? "\"crlf\"" : "\"lf\"") + ",\n      \"lines\": [";
    const std::vector<std::string> lines = Split(data, crlf ? "\r\n" : "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      *out += i == 0 ? "\n        " : ",\n        ";
      AppendQuoted(lines[i], out);
    }
    *out += "\n      ]";
  } else {
    *out += "\"base64\",\n      \"size\": " + std::to_string(data.size()) + ",\n      \"data\": ";
    AppendQuoted(Base64Encode(data), out);
  }
  *out += "\n    }";
}

void OnlyKeys(const Json& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const auto& item : object.items()) {
    bool known = false;
    for (const char* key : allowed) known = known || item.key() == key;
    if (!known) throw ShapeError{where, "unknown key \"" + item.key() + "\""};
  }
}

// The reference points into the object, which must outlive it.
const Json& Member(const Json& object, const std::string& where, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw ShapeError{where, std::string("\"") + key + "\" is missing"};
  return *found;
}

std::string StringMember(const Json& object, const std::string& where, const char* key) {
  const Json& value = Member(object, where, key);
  if (!value.is_string()) throw ShapeError{where + "." + key, "not a string"};
  return value.get<std::string>();
}

// Rebuilds the bytes of one entry, the reverse of AppendStreamEntry. The encoding is read first
// because it decides which other keys are allowed; a base64 entry with "lines" is refused.
Bytes StreamBytes(const Json& entry, const std::string& where) {
  if (!entry.is_object()) throw ShapeError{where, "not an object"};
  const std::string encoding = StringMember(entry, where, "encoding");
  const Json& size = Member(entry, where, "size");
  if (!size.is_number_unsigned()) throw ShapeError{where + ".size", "not a byte count"};
  std::string data;
  if (encoding == "text") {
    OnlyKeys(entry, where, {"encoding", "size", "line_end", "lines"});
    const std::string lineEnd = StringMember(entry, where, "line_end");
    if (lineEnd != "crlf" && lineEnd != "lf")
      throw ShapeError{where + ".line_end", "must be \"crlf\" or \"lf\""};
    const Json& lines = Member(entry, where, "lines");
    if (!lines.is_array()) throw ShapeError{where + ".lines", "not a list of lines"};
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].is_string())
        throw ShapeError{where + ".lines[" + std::to_string(i) + "]", "not a string"};
      // Separators go between lines only, so an empty list and a list of one empty string both
      // mean zero bytes.
      if (i > 0) data += lineEnd == "crlf" ? "\r\n" : "\n";
      data += lines[i].get<std::string>();
    }
  } else if (encoding == "base64") {
    OnlyKeys(entry, where, {"encoding", "size", "data"});
    const std::optional<std::string> decoded = Base64Decode(StringMember(entry, where, "data"));
    if (!decoded) throw ShapeError{where + ".data", "not base64"};
    data = *decoded;
  } else {
    throw ShapeError{where + ".encoding", "must be \"text\" or \"base64\""};
  }
  // The size counts the decoded bytes with their separators: the lines "a" and "b" with "crlf"
  // need a size of 4. An edit that changes the length without changing the size is refused.
  if (size.get<uint64_t>() != data.size())
    throw ShapeError{where + ".size", "says " + std::to_string(size.get<uint64_t>()) +
                                          " bytes, the stream holds " +
                                          std::to_string(data.size())};
  return Bytes(data.begin(), data.end());
}

}  // namespace

// Orders by raw memory, which differs from the order of the texts on a little-endian machine: a
// Data1 of 0x100 starts with byte 00 and sorts before a Data1 of 1, which starts with 01.
bool KceFile::GuidLess::operator()(const GUID& a, const GUID& b) const {
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

// Takes over the caller's reference to the provider and adds none.
KceFile::KceFile(std::string path, StreamProvider* provider)
    : path_(std::move(path)), provider_(hostkit::Held<StreamProvider>::Attach(provider)) {}

HRESULT KceFile::Open(const std::string& path, bool mustExist, std::unique_ptr<KceFile>* out,
                      std::string* error) {
  Streams streams;
  try {
    const std::optional<std::string> text =
        mustExist
            ? hostkit::ReadWholeFile(path, hostkit::ReadLimit{kMaxKceFileBytes, "a .kce file"})
            : hostkit::ReadWholeFileIfThere(path,
                                            hostkit::ReadLimit{kMaxKceFileBytes, "a .kce file"});
    // Without a text, when the file may be absent, the streams stay empty and the result is a
    // KceFile with nothing stored. Nothing is created on disk until SaveAs.
    if (text) {
      const HRESULT status = Parse(*text, path, &streams, error);
      if (FAILED(status)) return status;
    }
  } catch (const hostkit::Failure& failure) {
    if (error) *error = failure.Text();
    return failure.Status();
  }
  StreamProvider* provider = StreamProvider::Create();
  for (auto& stream : streams) provider->Store(stream.first, std::move(stream.second));
  // Reached only after a full read, so a failure leaves the caller's pointer as it was.
  out->reset(new KceFile(path, provider));
  return S_OK;
}

HRESULT KceFile::SaveAs(const std::string& path, std::string* error, bool durable) const {
  Streams streams;
  // Only what the provider has stored is saved; bytes written to an open stream count once it has
  // been committed.
  for (auto& stream : provider_->StoredStreams()) streams.emplace(stream.first, stream.second);
  try {
    hostkit::WriteOptions options;
    options.durable = durable;
    hostkit::WriteFileAtomically(path, Serialize(streams), options);
    return S_OK;
  } catch (const hostkit::Failure& failure) {
    if (error) *error = failure.Text();
    return failure.Status();
  }
}

std::string KceFile::Serialize(const Streams& streams) {
  // Written directly, byte for byte as nlohmann's dump(2) of the document
  // wrote it (the order of its keys, two spaces a level, the same escapes).
  size_t bytes = 0;
  for (const auto& stream : streams) bytes += stream.second.size();
  std::string out;
  // An estimate that saves regrowth, not a limit. For 1000 bytes it reserves 1506, enough for the
  // 1336 characters of their base64; larger base64 streams make the string grow.
  out.reserve(bytes + bytes / 4 + 256);  // the lines' quotes and indents; base64 takes 4/3
  out += "{\n  \"format\": \"";
  out += kFormat;
  out += "\",\n  \"version\": " + std::to_string(kVersion) + ",\n  \"streams\": ";
  if (streams.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    bool first = true;
    for (const auto& stream : streams) {
      if (!first) out += ",\n";
      first = false;
      out += "    ";
      AppendQuoted(GuidToText(stream.first), &out);
      out += ": ";
      AppendStreamEntry(stream.second, &out);
    }
    out += "\n  }";
  }
  out += "\n}\n";
  return out;
}

HRESULT KceFile::Parse(const std::string& text, const std::string& name, Streams* streams,
                       std::string* error) {
  // Kept apart from the result, since a scan that declines midway can leave some streams behind.
  Streams scanned;
  try {
    if (ScanKceDocument(text, &scanned)) {
      *streams = std::move(scanned);
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    // The full reader meets the same want of memory and says so.
  }
  return ParseFully(text, name, streams, error);
}

HRESULT KceFile::ParseFully(const std::string& text, const std::string& name, Streams* streams,
                            std::string* error) {
  std::string problem;
  const std::optional<Json> parsedDocument = hostkit::ParseStrictJson<Json>(text, &problem);
  if (!parsedDocument) {
    if (error) *error = name + ": " + problem;
    return kKceCorrupt;
  }
  const Json& document = *parsedDocument;
  Streams parsed;
  try {
    if (!document.is_object()) throw ShapeError{"the document", "not a .kce document (an object)"};
    OnlyKeys(document, "the document", {"format", "version", "streams"});
    if (StringMember(document, "the document", "format") != kFormat)
      throw ShapeError{"format", std::string("must be \"") + kFormat + "\""};
    const Json& version = Member(document, "the document", "version");
    // A version written as 1.0 is refused, because it parses as a floating-point number.
    if (!version.is_number_integer() || version.get<int64_t>() != kVersion)
      throw ShapeError{"version", "must be " + std::to_string(kVersion)};
    const Json& entries = Member(document, "the document", "streams");
    if (!entries.is_object()) throw ShapeError{"streams", "not an object"};
    for (const auto& entry : entries.items()) {
      const std::string where = "streams." + entry.key();
      const std::optional<GUID> id = GuidFromText(entry.key());
      if (!id)
        throw ShapeError{where, "not a data identifier ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"};
      // Tested on the parsed identifier, because two keys that differ only in the case of their
      // letters are distinct in JSON but name the same GUID.
      if (parsed.count(*id)) throw ShapeError{where, "a second stream of that identifier"};
      parsed.emplace(*id, StreamBytes(entry.value(), where));
    }
  } catch (const ShapeError& e) {
    // Yields, for example, "x.kce: version: must be 1".
    if (error) *error = name + ": " + e.where + ": " + e.what;
    return kKceCorrupt;
  }
  *streams = std::move(parsed);
  return S_OK;
}

}  // namespace orvale
