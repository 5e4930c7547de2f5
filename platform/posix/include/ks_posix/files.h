// Files, folders, directory search and temporary files.
//
// The directory search serves a path whose last component may hold the
// wildcards '*' and '?'; '/' separates components. Temporary files live in
// $TMPDIR (else /tmp); a unique one is created at once, exclusively and
// readable and writable by its owner only (mode 0600).
//
// The read-only attribute of a file is its owner's write permission: a
// file without it is FILE_ATTRIBUTE_READONLY. As on Windows, the attribute
// holds for every user, root included: such a file is not opened for
// writing and not replaced by a move. Folders never count as read-only.
#pragma once

#include "base.h"

#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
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

// GetFileAttributesA's answer for a name that names nothing.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// The attributes of what `path` names: FILE_ATTRIBUTE_DIRECTORY for a
// folder, FILE_ATTRIBUTE_READONLY for a file without its owner's write
// permission, FILE_ATTRIBUTE_NORMAL when neither applies. On failure
// INVALID_FILE_ATTRIBUTES with the errors of FindFirstFileA.
KSPOSIX_API DWORD GetFileAttributesA(LPCSTR path);
// Sets or clears the read-only attribute of a file: FILE_ATTRIBUTE_READONLY
// takes every write permission away, any other value gives the owner's
// back. Other attributes are accepted and ignored, and so are folders.
KSPOSIX_API BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

#define MOVEFILE_REPLACE_EXISTING 0x00000001u

// Renames the file `from` to `to` within one file system. An existing `to`
// is refused with ERROR_ALREADY_EXISTS unless MOVEFILE_REPLACE_EXISTING is
// given; a folder or a read-only file at `to` is never replaced
// (ERROR_ACCESS_DENIED). Moving to another file system fails with
// ERROR_NOT_SAME_DEVICE. Other flags are refused (ERROR_INVALID_PARAMETER).
KSPOSIX_API BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u

#define READ_CONTROL 0x00020000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// A SECURITY_DESCRIPTOR (ks_posix/security.h) in lpSecurityDescriptor;
// null is the default.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Opens or creates a file for GENERIC_READ and/or GENERIC_WRITE access
// (sharing, security and flags other than FILE_ATTRIBUTE_READONLY on
// creation are ignored; the template must be null). CREATE_NEW fails with
// ERROR_FILE_EXISTS when the name is taken, OPEN_EXISTING with
// ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND) when it is not; write
// access to a folder or a read-only file is ERROR_ACCESS_DENIED. A folder
// opens (for no writing) with FILE_FLAG_BACKUP_SEMANTICS, else it is
// ERROR_ACCESS_DENIED too. FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic
// link itself rather than what it points at (O_NOFOLLOW; such a handle
// serves GetKernelObjectSecurity only). Answers a handle for CloseHandle, or
// INVALID_HANDLE_VALUE.
//
// Sharing is not enforced: where Windows keeps a folder opened without
// FILE_SHARE_DELETE from being renamed, anyone who may write its parent
// can rename it on Linux. GetFinalPathNameByHandleA gives a path that
// reaches the handle's folder whatever its name has become.
KSPOSIX_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE templateFile);
// Closes a handle from CreateFileA or OpenProcessToken; anything else is
// ERROR_INVALID_HANDLE.
KSPOSIX_API BOOL CloseHandle(HANDLE handle);

#define FILE_NAME_NORMALIZED 0x0u
#define VOLUME_NAME_DOS 0x0u

// A path that names what a handle of CreateFileA holds: /proc/self/fd/<n>
// of its descriptor, which keeps reaching the same file or folder however
// it is renamed and whatever comes to stand at its old name (a name below
// it, "/proc/self/fd/<n>/file", is looked up in that very folder). Flags
// are ignored. The length written (without the terminator), or, when
// `size` is too small, the size needed including it; 0 with
// ERROR_INVALID_HANDLE for another handle.
KSPOSIX_API DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags);

// Creates a folder: mode 0777 without a descriptor, the descriptor's mode
// with one (0700 for one that grants the owner alone; see
// ks_posix/security.h), in both cases less what the umask takes away. The
// name is created exclusively: an existing name of any kind, a symbolic
// link included, is ERROR_ALREADY_EXISTS; a missing parent is
// ERROR_PATH_NOT_FOUND; a descriptor the layer does not serve is
// ERROR_INVALID_SECURITY_DESCR.
KSPOSIX_API BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);

// Removes an empty folder: ERROR_DIR_NOT_EMPTY when it holds anything,
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND) when it is not there, and
// ERROR_DIRECTORY for a file. Unlike Windows, a symbolic link to a folder
// is not removed either (ERROR_DIRECTORY).
KSPOSIX_API BOOL RemoveDirectoryA(LPCSTR path);
