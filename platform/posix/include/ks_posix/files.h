// Files, directory search and temporary files.
//
// The directory search serves a path whose last component may hold the
// wildcards '*' and '?'; '/' separates components. Temporary files live in
// $TMPDIR (else /tmp); a unique one is created at once, exclusively and
// readable and writable by its owner only (mode 0600).
#pragma once

#include "base.h"

#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// The first entry matching `pattern`, or INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND (no folder).
// File times are 100-ns intervals since 1601-01-01 UTC, as on Windows.
KSPOSIX_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
KSPOSIX_API BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found);
KSPOSIX_API BOOL FindClose(HANDLE search);

// Removes a file (not a folder: ERROR_ACCESS_DENIED). ERROR_FILE_NOT_FOUND
// when there is none, ERROR_PATH_NOT_FOUND when its folder is missing.
KSPOSIX_API BOOL DeleteFileA(LPCSTR path);

// The temporary folder with a trailing '/': the length written (without
// the terminator), or, when `size` is too small, the size needed including
// it (nothing written).
KSPOSIX_API DWORD GetTempPathA(DWORD size, LPSTR buffer);

// Composes "<folder>/<first 3 chars of prefix><hex>.TMP" into `name` (at
// least MAX_PATH bytes). With `unique` 0 it picks a number whose file does
// not exist yet and creates that file (O_EXCL, mode 0600); otherwise it
// uses the low 16 bits of `unique` and creates nothing. Answers the number
// used, 0 on failure.
KSPOSIX_API UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
