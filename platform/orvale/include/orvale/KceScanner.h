// A fast reader of .kce documents as orvale writes them and a person may
// edit them: one pass over the bytes straight into the streams, no tree.
//
// It takes a document only when it is sure of it: valid JSON of the .kce
// shape, every key once, the format and version right, identifiers that are
// GUIDs, sizes that match, strings of ASCII with JSON's short escapes. For
// anything else (a problem of any kind, a "\u" escape, a byte beyond ASCII,
// a byte-order mark, a number other than a plain byte count) it declines,
// and KceFile's full reader decides and says what is wrong, so that both
// always come to the same streams and every message stays the full
// reader's.
#pragma once

#include <string>

#include "orvale/KceFile.h"

namespace orvale {

// The streams of `text` when it takes the document (true); false when it
// declines (`streams` then holds anything).
bool ScanKceDocument(const std::string& text, KceFile::Streams* streams);

}  // namespace orvale
