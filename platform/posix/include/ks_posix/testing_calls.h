// Test controls of the layer's system calls: count the calls of a named
// function and make a chosen one fail. Not part of the Win32 subset; only
// tests include this header.
//
// Functions served: "RegOpenKeyExA", "RegOpenKeyExW", "RegQueryValueExA",
// "RegQueryValueExW", "AllocateAndInitializeSid", "CheckTokenMembership",
// "LoadLibraryExA", "LoadLibraryExW", "GetProcAddress",
// "GetModuleFileNameA", "FindFirstFileA", "CreateDirectoryA",
// "MoveFileExA". A failed call answers as the system does when it fails:
// registry calls ERROR_ACCESS_DENIED, the others FALSE or null with the
// matching last error (FindFirstFileA finds nothing: INVALID_HANDLE_VALUE
// with ERROR_FILE_NOT_FOUND; CreateDirectoryA and MoveFileExA
// ERROR_ACCESS_DENIED).
#pragma once

#include "base.h"

// Calls of `function` since the layer was loaded; 0 for an unknown name.
KSPOSIX_API unsigned long KsPosixCallCount(const char* function);
// Makes the nth call of `function` from now on fail (1 = the next one);
// with `persistent` every call from the nth on fails. 0 disarms. Answers
// FALSE for an unknown name.
KSPOSIX_API BOOL KsPosixFailCall(const char* function, unsigned long nth, int persistent);
// Disarms every armed call failure.
KSPOSIX_API void KsPosixDisarmCallFailures(void);
