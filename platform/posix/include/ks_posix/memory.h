// Task memory and counted wide strings (BSTR).
//
// A BSTR is laid out as on Windows: a 32-bit byte length, the 16-bit units,
// then a 16-bit NUL; the pointer points at the first unit.
#pragma once

#include "base.h"

KSPOSIX_API LPVOID CoTaskMemAlloc(SIZE_T bytes);
// (null, n) allocates; (block, 0) frees and returns null.
KSPOSIX_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
KSPOSIX_API void CoTaskMemFree(LPVOID block);

// A counted copy of a NUL-terminated text; null for a null text or on failure.
KSPOSIX_API BSTR SysAllocString(const OLECHAR* text);
// `length` units copied from `text` (zero-filled when text is null).
KSPOSIX_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
KSPOSIX_API void SysFreeString(BSTR text);
KSPOSIX_API UINT SysStringLen(BSTR text);
KSPOSIX_API UINT SysStringByteLen(BSTR text);
