// The file-backed registry.
//
// Each root key is one readable text file, in the form regedit writes:
//
//   [SOFTWARE\Vendor\Product]
//   "Text"="C:\\Program Files\\"      REG_SZ; \\ and \" are escapes
//   "Number"=dword:00000001           REG_DWORD
//   "Bytes"=hex:01,02,ff              REG_BINARY
//   "Other"=hex(7):41,00,00,00,00,00  any type, raw bytes
//   @="default value"                 the key's unnamed value
//
// Lines starting with ';' or '#' and a leading "REGEDIT4" or "Windows
// Registry Editor" line are ignored, as are lines the reader cannot parse.
// Key and value names compare without regard to ASCII case. A key exists
// when a section names it or a key below it.
//
// HKEY_LOCAL_MACHINE is machine-wide: its file is $KSPOSIX_HKLM_FILE, else
// /etc/ksposix/HKEY_LOCAL_MACHINE.reg. HKEY_CURRENT_USER's is
// $KSPOSIX_HKCU_FILE, else $HOME/.config/ksposix/HKEY_CURRENT_USER.reg.
// A file is read only when it is a regular file writable by neither its
// group nor others and owned by root (HKEY_LOCAL_MACHINE: the machine's
// policy, such as who may modify the system, is not the user's to set, so
// a file of the user's own is refused too) or by root or the effective
// user (HKEY_CURRENT_USER); otherwise opening a key under it fails with
// ERROR_ACCESS_DENIED. A missing file is an empty registry.
//
// Opening a key reads the file and keeps a snapshot of that key's values;
// the layer never writes the files.
#pragma once

#include "base.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Only reading is served: access asking for more than KEY_READ (and the
// WOW64 view flags) is refused with ERROR_ACCESS_DENIED.
KSPOSIX_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                  PHKEY result);
KSPOSIX_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                                  PHKEY result);

// As on Windows: a missing value gives ERROR_FILE_NOT_FOUND; null data with
// a size pointer gives the size; data that does not fit gives
// ERROR_MORE_DATA with the size needed and the buffer untouched. The A form
// converts string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) to the ANSI
// code page.
KSPOSIX_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size);
KSPOSIX_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size);

// Closing a root key does nothing; an unknown handle gives
// ERROR_INVALID_HANDLE.
KSPOSIX_API LSTATUS RegCloseKey(HKEY key);
