/*
 * Throws the HRESULT itself, the type CallBoundary's first handler catches.
 */
#include "Status.h"

namespace ks::tvk {

void ThrowStatus(HRESULT status) { throw status; }

}  // namespace ks::tvk
