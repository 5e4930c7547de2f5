// String and icon resources of loaded modules.
//
// A module carries its resources as one exported data symbol,
// `KsPosixResources`, of type KsPosixResourceTable (generated at build time
// from the same sources as the Windows resource script). The layer finds it
// through the module handle and uses it only when it lies in that module
// itself, not in one of its dependencies.
#pragma once

#include "base.h"

struct KsPosixStringResource {
  UINT id;
  UINT length;  // units, without a terminator
  const WCHAR* text;
};

struct KsPosixIconResource {
  UINT id;
  UINT size;  // bytes of the icon file
  const BYTE* data;
};

struct KsPosixResourceTable {
  UINT stringCount;
  const KsPosixStringResource* strings;
  UINT iconCount;
  const KsPosixIconResource* icons;
};

#define KSPOSIX_RESOURCE_SYMBOL "KsPosixResources"

// As on Windows: copies at most size - 1 units and a terminator and answers
// the units copied; size 0 stores a read-only pointer to the text in
// *(LPWSTR*)buffer and answers its length. A missing string answers 0 and
// leaves the buffer untouched.
KSPOSIX_API int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// A shared icon: loading the same icon of the same module again gives the
// same handle, a small integer. Identifiers only (MAKEINTRESOURCE); a
// missing icon gives null and ERROR_RESOURCE_NAME_NOT_FOUND (or
// ERROR_RESOURCE_DATA_NOT_FOUND for a module without resources).
KSPOSIX_API HICON LoadIconA(HINSTANCE module, LPCSTR name);
