// The full reader of a store document: nlohmann's parse of the whole
// document into a tree (refusing a key given twice anywhere, with its
// path), then every check of its shape, in the order that decides which
// problem a document with several is refused for. It reads any document,
// and says exactly what is wrong with one it refuses; the store reads most
// documents with the faster DocumentScanner and comes here for the rest.
#pragma once

#include <string>
#include <vector>

#include "ovs/StoreTypes.h"

namespace ovs {

// The items of a document; false with what is wrong in `problem` (never
// throws for any input).
bool ReadDocumentTree(const std::string& bytes, std::vector<ItemView>* items, std::string* problem);

}  // namespace ovs
