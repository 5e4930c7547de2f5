// The entry points of the host's configuration services libraries
// ("ovs.dll" and "ovsutils.dll"), which the module loads at run time and
// resolves by these undecorated names.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {

// ovs.dll
typedef HRESULT(STDAPICALLTYPE* OvsInitializeFn)(int reserved);
typedef HRESULT(STDAPICALLTYPE* OvsFinalizeFn)();
// Hands out a configuration object with one reference for the caller: an
// interface pointer whose table has the configuration slots.
typedef HRESULT(STDAPICALLTYPE* OvsGetConfigurationFn)(const WCHAR* text, unsigned flags,
                                                       void** configuration);
typedef HRESULT(STDAPICALLTYPE* OvsGetConfigurationExFn)(const WCHAR* text, unsigned flags,
                                                         void* reserved, void** configuration);

// ovsutils.dll: the texts they hand out are freed with ovsFree.
typedef HRESULT(STDAPICALLTYPE* OvsU32ToStringFn)(unsigned value, WCHAR** text);
typedef HRESULT(STDAPICALLTYPE* OvsGuidFromStringFn)(const WCHAR* text, GUID* guid);
typedef HRESULT(STDAPICALLTYPE* OvsGuidToStringFn)(const GUID* guid, WCHAR** text);
typedef void(STDAPICALLTYPE* OvsFreeFn)(void* block);

}  // extern "C"
