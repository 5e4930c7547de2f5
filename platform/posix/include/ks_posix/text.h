// Conversion between narrow code pages and 16-bit wide text.
//
// Code pages served: CP_ACP (0) and CP_UTF8 (65001) as UTF-8, 20127 as
// US-ASCII and 932 as Shift-JIS (Windows-31J). Invalid input is replaced as
// Windows replaces it unless the caller asks for an error.
#pragma once

#include "base.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

KSPOSIX_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR out,
                                    int units);
KSPOSIX_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR out,
                                    int bytes, LPCCH defaultChar, LPBOOL usedDefaultChar);
KSPOSIX_API UINT GetACP(void);
