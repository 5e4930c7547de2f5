// The modification policy in a library of its own, so that each test can
// load it afresh: its cached answers live as long as the loaded module.
#include "core/ModificationPolicy.h"

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT int PolicyIsAdministrator() { return IsAdministrator() ? 1 : 0; }
extern "C" PROBE_EXPORT int PolicyAdminRequired() { return AdminRequired() ? 1 : 0; }
extern "C" PROBE_EXPORT int PolicyMayModifySystem() { return MayModifySystem() ? 1 : 0; }
