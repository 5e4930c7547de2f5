// A fast reader of the store documents the store writes and a person may
// edit, straight into the items in one pass over the bytes: no tree, no
// copies of keys, the texts converted as they are met.
//
// It takes a document only when it is sure of it: valid JSON of the
// store's shape, every key once, versions, identifiers, property keys and
// ints as the full reader (DocumentTreeReader.h) takes them, strings of
// well-formed UTF-8 with JSON's escapes. For anything else (a problem of
// any kind, a byte-order mark, a number with a fraction or an exponent, a
// key it does not know) it declines, and the full reader decides and says
// what is wrong, so that both always come to the same items and the
// messages stay the full reader's.
#pragma once

#include <string>
#include <vector>

#include "ovs/StoreTypes.h"

namespace ovs {

// The items of `bytes` when it takes the document (true); false when it
// declines (`items` then holds anything).
bool ScanStoreDocument(const std::string& bytes, std::vector<ItemView>* items);

}  // namespace ovs
