// Critical sections: recursive mutexes.
#pragma once

#include "base.h"

// Opaque room for the layer's recursive mutex.
struct CRITICAL_SECTION {
  alignas(8) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

KSPOSIX_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
KSPOSIX_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
// The owning thread may enter again; it leaves as often as it entered.
KSPOSIX_API void EnterCriticalSection(LPCRITICAL_SECTION section);
KSPOSIX_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
KSPOSIX_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
