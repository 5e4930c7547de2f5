// The statuses the host side answers for failures of files, folders and
// locks: the Win32 codes of the same failures, as HRESULT_FROM_WIN32 makes
// them, so that both builds report one value for one fault.
#pragma once

#include <windows.h>

namespace hostkit {

inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);  // ERROR_FILE_NOT_FOUND
inline constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);  // ERROR_PATH_NOT_FOUND
inline constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);  // ERROR_ACCESS_DENIED
inline constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000Du);   // ERROR_INVALID_DATA
inline constexpr HRESULT kLockViolation =
    static_cast<HRESULT>(0x80070021u);                                       // ERROR_LOCK_VIOLATION
inline constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050u);    // ERROR_FILE_EXISTS
inline constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);      // ERROR_DISK_FULL
inline constexpr HRESULT kBadFileType = static_cast<HRESULT>(0x800700DEu);   // ERROR_BAD_FILE_TYPE
inline constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x800700DFu);  // ERROR_FILE_TOO_LARGE
inline constexpr HRESULT kNotALink =
    static_cast<HRESULT>(0x80071126u);  // ERROR_NOT_A_REPARSE_POINT
inline constexpr HRESULT kCannotAccessLink =
    static_cast<HRESULT>(0x80070780u);  // ERROR_CANT_ACCESS_FILE

}  // namespace hostkit
