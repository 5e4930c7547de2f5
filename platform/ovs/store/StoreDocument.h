// The store file's document: JSON that a person can read and edit.
//
//   {
//     "version": 1,
//     "items": [
//       {
//         "id": "{1D000001-2001-3001-4041-424344454601}",
//         "class": "{DE003C84-A910-11D3-8C1D-0050049FD5A6}",
//         "ints": { "0x58C00013": 0, "0x58C00057": -1 },
//         "texts": { "0xB8C00048": "Bench 1", "0xB8C00051": null }
//       }
//     ]
//   }
//
// Identifiers are GUIDs in braces; property identifiers are "0x" and hex
// digits; ints are 32-bit signed; texts are UTF-8 strings or null. Every
// key is required except "ints" and "texts", and no other key is allowed,
// so that a misspelt key is an error rather than lost data.
//
// Reading takes the fast scanner (DocumentScanner.h) and, for any document
// it declines, the full reader (DocumentTreeReader.h), which says what is
// wrong; writing goes through DocumentWriter.h.
#pragma once

#include <string>
#include <vector>

#include "ovs/StoreTypes.h"

namespace ovs {

// The document of `items`, indented, ending in a line end.
std::string WriteStoreDocument(const std::vector<ItemView>& items);

// The items of a document; false with what is wrong in `problem` (never
// throws for any input). A refused document gets the full reader's
// message and status.
bool ReadStoreDocument(const std::string& bytes, std::vector<ItemView>* items,
                       std::string* problem);

}  // namespace ovs
