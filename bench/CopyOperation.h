// One whole copy operation as a host runs it through the module: a copier
// for the source, the destination set, the items listed, every item's
// conflicts taken with the choice the copier preselected, the choices
// applied, saved, and the copier closed.
#pragma once

#include <windows.h>

#include "host/CopierInterfaces.h"
#include "host/ExpertInterfaces.h"

namespace ks::bench {

// The first failing status, or S_OK. `items` (may be null) receives the
// number of items listed.
HRESULT RunCopy(IpcExpert3* expert, IUnknown* source, IUnknown* destination,
                size_t* items = nullptr);

}  // namespace ks::bench
