#include "orvale/KceFile.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/StrictJson.h"
#include "orvale/Base64.h"
#include "orvale/GuidText.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kFormat[] = "orvale-kce";
constexpr int kVersion = 1;

// A thrown description of what is wrong where in the document.
struct ShapeError {
  std::string where;
  std::string what;
};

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

Json StreamEntry(const Bytes& bytes) {
  const std::string data(bytes.begin(), bytes.end());
  Json entry = Json::object();
  if (IsValidUtf8(data)) {
    const bool crlf = data.find("\r\n") != std::string::npos;
    entry["encoding"] = "text";
    entry["size"] = data.size();
    entry["line_end"] = crlf ? "crlf" : "lf";
    entry["lines"] = Split(data, crlf ? "\r\n" : "\n");
  } else {
    entry["encoding"] = "base64";
    entry["size"] = data.size();
    entry["data"] = Base64Encode(data);
  }
  return entry;
}

void OnlyKeys(const Json& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const auto& item : object.items()) {
    bool known = false;
    for (const char* key : allowed) known = known || item.key() == key;
    if (!known) throw ShapeError{where, "unknown key \"" + item.key() + "\""};
  }
}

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
  if (size.get<uint64_t>() != data.size())
    throw ShapeError{where + ".size", "says " + std::to_string(size.get<uint64_t>()) +
                                          " bytes, the stream holds " +
                                          std::to_string(data.size())};
  return Bytes(data.begin(), data.end());
}

}  // namespace

bool KceFile::GuidLess::operator()(const GUID& a, const GUID& b) const {
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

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
  out->reset(new KceFile(path, provider));
  return S_OK;
}

HRESULT KceFile::SaveAs(const std::string& path, std::string* error) const {
  Streams streams;
  for (auto& stream : provider_->StoredStreams()) streams.emplace(stream.first, stream.second);
  try {
    hostkit::WriteFileAtomically(path, Serialize(streams));
    return S_OK;
  } catch (const hostkit::Failure& failure) {
    if (error) *error = failure.Text();
    return failure.Status();
  }
}

std::string KceFile::Serialize(const Streams& streams) {
  Json document = Json::object();
  document["format"] = kFormat;
  document["version"] = kVersion;
  Json entries = Json::object();
  for (const auto& stream : streams) entries[GuidToText(stream.first)] = StreamEntry(stream.second);
  document["streams"] = std::move(entries);
  return document.dump(2) + "\n";
}

HRESULT KceFile::Parse(const std::string& text, const std::string& name, Streams* streams,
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
    if (!version.is_number_integer() || version.get<int64_t>() != kVersion)
      throw ShapeError{"version", "must be " + std::to_string(kVersion)};
    const Json& entries = Member(document, "the document", "streams");
    if (!entries.is_object()) throw ShapeError{"streams", "not an object"};
    for (const auto& entry : entries.items()) {
      const std::string where = "streams." + entry.key();
      const std::optional<GUID> id = GuidFromText(entry.key());
      if (!id)
        throw ShapeError{where, "not a data identifier ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"};
      if (parsed.count(*id)) throw ShapeError{where, "a second stream of that identifier"};
      parsed.emplace(*id, StreamBytes(entry.value(), where));
    }
  } catch (const ShapeError& e) {
    if (error) *error = name + ": " + e.where + ": " + e.what;
    return kKceCorrupt;
  }
  *streams = std::move(parsed);
  return S_OK;
}

}  // namespace orvale
