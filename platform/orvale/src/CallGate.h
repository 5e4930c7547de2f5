// Inside the host's objects: every served call passes the library's gate,
// which counts it and answers whether it is to fail; every object counts
// itself while it lives.
#pragma once

#include <windows.h>

#include <optional>

#include "orvale/HostControls.h"

namespace orvale::detail {

// Counts one call of `call`; the status to answer instead when it is to
// fail.
std::optional<HRESULT> Enter(HostCall call);

// Counts an object of the library in (+1) or out (-1).
void CountObject(long delta);

// Whether two GUIDs are equal, byte for byte.
bool SameGuid(const GUID& a, const GUID& b);

}  // namespace orvale::detail
