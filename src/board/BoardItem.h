// A board record and its item in the host configuration store: reading the
// record from the item's properties, writing it back, and finding the item
// of a board number.
#pragma once

#include <windows.h>

#include <cstdint>

#include "board/BoardTemplate.h"
#include "host/StoreInterfaces.h"

// Fills `record` from the properties of `item`, field by field in the
// store's order (the caller has written the defaults first). Texts are
// narrowed with the system ANSI code page and cut to 99 bytes of whole
// characters; a null text gives an empty field. The first request that
// fails (or a null item) throws E_FAIL; fields read before it keep their new
// values. Fields that are not in the store keep what the record held. Does
// not AddRef or release `item`.
HRESULT ReadBoardFromItem(IOvsItem* item, BoardTemplate* record);

// Writes every stored field of `record` into the properties of `item`, in
// the store's order; byte fields go as their unsigned value, texts are
// widened with the system ANSI code page. Stops at the first request that
// fails and answers its status, so that a save can discard rather than
// commit a half-written board; S_OK when every request succeeded; E_FAIL
// for anything else that goes wrong (a null item, no memory). Never throws.
HRESULT WriteBoardToItem(IOvsItem* item, const BoardTemplate* record) noexcept;

// The item of the GPIB interface class whose board number is `boardNumber`,
// with one reference for the caller; null when the store holds none, when
// any request fails, or when anything throws. Only an identifier that the
// store delivered with S_OK is opened.
IOvsItem* FindBoardItem(IOvsConfiguration* configuration, int32_t boardNumber) noexcept;
