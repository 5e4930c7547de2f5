/*
 * Turns the bytes of a store document into items by way of a JSON tree, and describes the first
 * problem it meets together with its place. ReadDocumentTree parses and hands the tree to Read,
 * which checks the top level and calls ReadItem for each entry of the list. A failed check returns
 * through Fail, which writes the shared problem string and yields false, so the false runs up
 * unchanged. Standard exceptions from the parse or the checks are turned into messages at the
 * entry point.
 */
#include "DocumentTreeReader.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "GuidText.h"
#include "PropertyKey.h"
#include "hostkit/StrictJson.h"
#include "hostkit/Utf8.h"

namespace ovs {

namespace {

using Json = nlohmann::json;

// A JSON value for a message: a scalar as its text, shortened; an array or
// an object by its kind alone (it may be nested without bound).
std::string Shown(const Json& value) {
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  // By default dump throws on a string that is not valid UTF-8; the replace handler puts U+FFFD
  // there, so making a message does not itself fail.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // 57 bytes and three dots make 60, so a text of 61 bytes comes out as 60 and one of 60 is left
  // whole.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

// Reads one document; each check leaves what is wrong in `problem`.
class DocumentTreeReader {
 public:
  explicit DocumentTreeReader(std::string* problem) : problem_(problem) {}

  bool Read(const Json& document, std::vector<ItemView>* items) {
    if (!document.is_object())
      return Fail("the document is not a JSON object but " + Shown(document));
    // Unknown keys are looked for before missing ones, so a misspelt "version" is reported by the
    // name it was given and not as absent.
    for (const auto& [key, value] : document.items()) {
      if (key != "version" && key != "items")
        return Fail("unknown key " + Quoted(key) + " (expected \"version\" and \"items\")");
    }
    const auto version = document.find("version");
    if (version == document.end()) return Fail("no \"version\"");
    // The type is tested before get, and 1.0 is refused because the tree holds it as a
    // floating-point number.
    if (!version->is_number_integer() || version->get<long long>() != kStoreDocumentVersion)
      return Fail("\"version\" is " + Shown(*version) + "; this store reads version 1");
    const auto list = document.find("items");
    if (list == document.end()) return Fail("no \"items\"");
    if (!list->is_array()) return Fail("\"items\" is not an array but " + Shown(*list));
    // Collected apart from `items`, so a document refused halfway leaves the caller's vector as it
    // was.
    std::vector<ItemView> read;
    for (size_t i = 0; i < list->size(); ++i) {
      ItemView item;
      if (!ReadItem((*list)[i], "items[" + std::to_string(i) + "]", &item)) return false;
      // Comparing with each earlier item takes quadratic time in the number of items, but yields
      // the index k that the message names.
      for (size_t k = 0; k < read.size(); ++k) {
        if (read[k].id == item.id)
          return Fail("items[" + std::to_string(i) + "].id " + GuidToText(item.id) +
                      " is already the id of items[" + std::to_string(k) + "]");
      }
      read.push_back(std::move(item));
    }
    *items = std::move(read);
    return true;
  }

 private:
  bool Fail(const std::string& problem) {
    *problem_ = problem;
    return false;
  }

  bool ReadGuid(const Json& item, const char* key, const std::string& where, GUID* guid) {
    const auto found = item.find(key);
    if (found == item.end()) return Fail(where + ": no " + Quoted(key));
    // get<std::string>() throws for a value of another type, so is_string has to come first.
    if (!found->is_string() || !GuidFromText(found->get<std::string>(), guid))
      return Fail(where + "." + key + ": " + Shown(*found) +
                  " is not a GUID in braces like \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"");
    return true;
  }

  bool ReadItem(const Json& item, const std::string& where, ItemView* out) {
    if (!item.is_object()) return Fail(where + ": not an object but " + Shown(item));
    for (const auto& [key, value] : item.items()) {
      if (key != "id" && key != "class" && key != "ints" && key != "texts")
        return Fail(where + ": unknown key " + Quoted(key) +
                    " (expected \"id\", \"class\", \"ints\" and \"texts\")");
    }
    if (!ReadGuid(item, "id", where, &out->id)) return false;
    if (!ReadGuid(item, "class", where, &out->itemClass)) return false;
    if (const auto ints = item.find("ints"); ints != item.end()) {
      if (!ints->is_object()) return Fail(where + ".ints: not an object but " + Shown(*ints));
      for (const auto& [key, value] : ints->items()) {
        const std::string at = where + ".ints." + key;
        uint32_t property;
        if (!PropertyFromKey(key.data(), key.size(), &property))
          return BadKey(where + ".ints", key);
        if (!value.is_number_integer())
          return Fail(at + ": " + Shown(value) + " is not an integer");
        // The tree keeps non-negative integers as unsigned. Read as long long,
        // 18446744073709551615 would turn into -1 and pass, so such values are compared unsigned:
        // 2147483648 fails the first branch and -2147483649 the second.
        const bool fits =
            value.is_number_unsigned()
                ? value.get<unsigned long long>() <=
                      static_cast<unsigned long long>(std::numeric_limits<int32_t>::max())
                : value.get<long long>() >= std::numeric_limits<int32_t>::min() &&
                      value.get<long long>() <= std::numeric_limits<int32_t>::max();
        if (!fits) return Fail(at + ": " + Shown(value) + " is not a 32-bit signed integer");
        // Tested before the assignment, which would silently replace the earlier value. Two
        // spellings of one number, such as "0x1" and "0x01", meet here.
        if (out->properties.count(property)) return Twice(where, key);
        out->properties[property] = static_cast<int32_t>(value.get<long long>());
      }
    }
    if (const auto texts = item.find("texts"); texts != item.end()) {
      if (!texts->is_object()) return Fail(where + ".texts: not an object but " + Shown(*texts));
      for (const auto& [key, value] : texts->items()) {
        uint32_t property;
        if (!PropertyFromKey(key.data(), key.size(), &property))
          return BadKey(where + ".texts", key);
        if (!value.is_string() && !value.is_null())
          return Fail(where + ".texts." + key + ": " + Shown(value) +
                      " is neither a string nor null");
        // "ints" has already gone into the same map, so a property given in both objects is
        // refused here, whichever comes first in the document.
        if (out->properties.count(property)) return Twice(where, key);
        // A null is stored as a text value without a text, which is neither an empty string nor a
        // missing property.
        out->properties[property] =
            value.is_null() ? std::optional<Text>()
                            : std::optional<Text>(hostkit::Utf16FromUtf8(value.get<std::string>()));
      }
    }
    return true;
  }

  bool BadKey(const std::string& where, const std::string& key) {
    return Fail(where + ": " + Quoted(key) +
                " is not a property identifier (\"0x\" and up to 8 hex digits)");
  }

  bool Twice(const std::string& where, const std::string& key) {
    return Fail(where + ": property " + key + " is given twice");
  }

  // Belongs to the caller and has to outlive the reader.
  std::string* problem_;
};

}  // namespace

bool ReadDocumentTree(const std::string& bytes, std::vector<ItemView>* items,
                      std::string* problem) {
  // bad_alloc derives from std::exception, so its handler has to stand before the general one to
  // be reached.
  try {
    const std::optional<Json> document = hostkit::ParseStrictJson<Json>(bytes, problem);
    if (!document) return false;
    return DocumentTreeReader(problem).Read(*document, items);
  } catch (const std::bad_alloc&) {
    *problem = "out of memory while reading the store";
    return false;
  } catch (const std::exception& error) {
    *problem = std::string("not a store document: ") + error.what();
    return false;
  }
}

}  // namespace ovs
