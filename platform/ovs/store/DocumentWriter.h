// Writes a store document item by item, straight into its bytes: the same
// bytes as nlohmann's dump of the document with an indent of two (keys in
// the order "version", "items"; "id", "class", "ints", "texts"; properties
// in identifier order; UTF-8 as it is, '"', '\' and control characters
// escaped as JSON has them), then a line end. Stored files and peers rely
// on those bytes.
#pragma once

#include <string>

#include "ovs/StoreTypes.h"

namespace ovs {

class DocumentWriter {
 public:
  // `items` (a guess of how many will come) sizes the buffer.
  explicit DocumentWriter(size_t items = 0);

  void Add(const GUID& id, const GUID& itemClass, const Properties& properties);
  // The whole document; the writer is done with.
  std::string Finish();
  // Whether the document reads back as exactly the items added: false when
  // a text held an unpaired surrogate, which UTF-8 cannot carry (it is
  // written as U+FFFD).
  bool Exact() const { return exact_; }

 private:
  void Guid(const char* key, const GUID& guid);
  void TextValue(const Text& text);

  std::string out_;
  size_t items_ = 0;
  bool exact_ = true;
};

}  // namespace ovs
