#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/files.h"
#include "ks_posix/security.h"
#include "owners.h"
#include "security_types.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

FILETIME ToFileTime(const struct timespec& at) {
  const int64_t seconds = static_cast<int64_t>(at.tv_sec) + static_cast<int64_t>(kEpochDifference);
  const uint64_t ticks = seconds < 0 ? 0
                                     : static_cast<uint64_t>(seconds) * 10000000ull +
                                           static_cast<uint64_t>(at.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// The error for a name that is not there: a missing file in an existing
// folder, or a missing folder on the way.
DWORD MissingError(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  struct stat info;
  const std::string folder = path.substr(0, slash + 1);
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

// Fills `found` from what `path` names; false when it names nothing.
bool Describe(const std::string& path, const char* name, WIN32_FIND_DATAA* found) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  std::memset(found, 0, sizeof *found);
  found->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (!(info.st_mode & S_IWUSR)) found->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (found->dwFileAttributes == 0) found->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  found->ftCreationTime = ToFileTime(info.st_ctim);
  found->ftLastAccessTime = ToFileTime(info.st_atim);
  found->ftLastWriteTime = ToFileTime(info.st_mtim);
  const uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  found->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  std::snprintf(found->cFileName, sizeof found->cFileName, "%s", name);
  return true;
}

// A search in progress: the folder and the wildcard pattern of the last
// component; a search for a plain name holds no folder stream.
struct Search {
  ksposix::UniqueDirectory folder;
  std::string directory;  // with its trailing '/', or empty for the current folder
  std::string pattern;
};

bool NextMatch(Search* search, WIN32_FIND_DATAA* found) {
  while (struct dirent* entry = readdir(search->folder.get())) {
    if (fnmatch(search->pattern.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
    if (Describe(search->directory + entry->d_name, entry->d_name, found)) return true;
  }
  return false;
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

KSPOSIX_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  if (ksposix::CallShouldFail(ksposix::Call::FindFirstFileA)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!pattern || !found || pattern[0] == '\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path(pattern);
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) {
    // Windows finds nothing for a path that ends with a separator.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<Search> search(new (std::nothrow) Search);
  if (!search) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  search->directory = directory;
  search->pattern = last;
  if (!HasWildcard(last.c_str())) {
    if (Describe(path, last.c_str(), found)) return search.release();
    const int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? MissingError(path) : ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  search->folder.reset(opendir(directory.empty() ? "." : directory.c_str()));
  if (!search->folder) {
    const int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  if (NextMatch(search.get(), found)) return search.release();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

KSPOSIX_API BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA found) {
  if (!handle || handle == INVALID_HANDLE_VALUE || !found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Search* search = static_cast<Search*>(handle);
  if (!search->folder || !NextMatch(search, found)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

KSPOSIX_API BOOL FindClose(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<Search*>(handle);
  return TRUE;
}

KSPOSIX_API BOOL DeleteFileA(LPCSTR path) {
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      SetLastError(MissingError(path));
    } else {
      SetLastError(ErrorFromErrno(error));
    }
    return FALSE;
  }
  return TRUE;
}

KSPOSIX_API DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || folder[0] == '\0') folder = "/tmp";
  std::string path(folder);
  if (path.back() != '/') path += '/';
  const DWORD length = static_cast<DWORD>(path.size());
  if (!buffer || size < length + 1) return length + 1;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return length;
}

KSPOSIX_API UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (!folder || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base(folder);
  if (!base.empty() && base.back() != '/') base += '/';
  if (prefix) base.append(prefix, strnlen(prefix, 3));
  const auto compose = [&](UINT number, std::string* out) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X.TMP", number & 0xFFFFu);
    *out = base + tail;
    return out->size() < MAX_PATH;
  };
  std::string path;
  if (unique != 0) {
    if (!compose(unique, &path)) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return unique & 0xFFFFu;
  }
  // Start somewhere unpredictable, then walk the 16-bit numbers (0 is not
  // a number a caller can be given) until a name is free.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const UINT start =
      static_cast<UINT>(now.tv_nsec) ^ (static_cast<UINT>(getpid()) << 8) ^ tempCounter++;
  for (UINT step = 0; step < 0x10000u; ++step) {
    const UINT number = ((start + step) & 0xFFFFu) == 0 ? 1 : ((start + step) & 0xFFFFu);
    if (!compose(number, &path)) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    const ksposix::UniqueFd created(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (created) {
      std::memcpy(name, path.c_str(), path.size() + 1);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

namespace {

bool IsReadOnly(const struct stat& info) {
  return !S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR);
}

// What stat found missing, as the Win32 error for `path`.
DWORD StatError(const std::string& path, int error) {
  return error == ENOENT || error == ENOTDIR ? MissingError(path) : ErrorFromErrno(error);
}

// A handle of CreateFileA: marked, so that CloseHandle knows its own.
struct FileHandle {
  static constexpr uint32_t kMark = 0x4B534648u;  // "KSFH"
  uint32_t mark = kMark;
  int fd = -1;
};

}  // namespace

KSPOSIX_API DWORD GetFileAttributesA(LPCSTR path) {
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info;
  if (stat(path, &info) != 0) {
    SetLastError(StatError(path, errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (IsReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

KSPOSIX_API BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat info;
  if (stat(path, &info) != 0) {
    SetLastError(StatError(path, errno));
    return FALSE;
  }
  if (S_ISDIR(info.st_mode)) return TRUE;
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY)
                          ? (info.st_mode & 07777 & ~static_cast<mode_t>(0222))
                          : ((info.st_mode & 07777) | S_IWUSR);
  if (chmod(path, mode) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

KSPOSIX_API BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (ksposix::CallShouldFail(ksposix::Call::MoveFileExA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!from || !to || from[0] == '\0' || to[0] == '\0' ||
      (flags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat source;
  if (lstat(from, &source) != 0) {
    SetLastError(StatError(from, errno));
    return FALSE;
  }
  struct stat target;
  if (lstat(to, &target) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode) || IsReadOnly(target)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // Without the flag a name that appeared in between is not replaced either.
  const unsigned how = (flags & MOVEFILE_REPLACE_EXISTING) ? 0u : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, how) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else if (error == EXDEV) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
    } else if (error == ENOENT || error == ENOTDIR) {
      SetLastError(MissingError(to));
    } else {
      SetLastError(ErrorFromErrno(error));
    }
    return FALSE;
  }
  return TRUE;
}

KSPOSIX_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD /*share*/,
                               LPSECURITY_ATTRIBUTES /*security*/, DWORD disposition, DWORD flags,
                               HANDLE templateFile) {
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  int how = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: how |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: how |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: how |= O_CREAT; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (templateFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool folders = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
  const bool itself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  // The read-only attribute and folders refuse writing whoever asks.
  struct stat info;
  if ((itself ? lstat(path, &info) : stat(path, &info)) == 0) {
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if ((folder && (!folders || writes || disposition == CREATE_ALWAYS)) ||
        (IsReadOnly(info) && (writes || disposition == CREATE_ALWAYS))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (itself && S_ISLNK(info.st_mode)) how = O_PATH | O_CLOEXEC;
  }
  if (itself) how |= O_NOFOLLOW;
  FileHandle* handle = new (std::nothrow) FileHandle;
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  handle->fd = open(path, how, mode);
  if (handle->fd < 0) {
    const int error = errno;
    delete handle;
    SetLastError(error == ENOENT || error == ENOTDIR ? MissingError(path)
                 : error == EEXIST                   ? ERROR_FILE_EXISTS
                 : error == ELOOP                    ? ERROR_ACCESS_DENIED
                                                     : ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  // What was opened may not be what was looked at: a folder that appeared
  // at the name in between is refused as above.
  struct stat opened;
  if (fstat(handle->fd, &opened) == 0 && S_ISDIR(opened.st_mode) && !folders) {
    close(handle->fd);
    delete handle;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

namespace {

FileHandle* FindFileHandle(HANDLE handle) {
  FileHandle* file = static_cast<FileHandle*>(handle);
  if (!file || handle == INVALID_HANDLE_VALUE || file->mark != FileHandle::kMark) return nullptr;
  return file;
}

}  // namespace

KSPOSIX_API BOOL CloseHandle(HANDLE handle) {
  if (ksposix::IsTokenHandle(handle)) {
    ksposix::CloseTokenHandle(handle);
    return TRUE;
  }
  FileHandle* file = FindFileHandle(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  file->mark = 0;
  close(file->fd);
  delete file;
  return TRUE;
}

KSPOSIX_API DWORD GetFinalPathNameByHandleA(HANDLE handle, LPSTR path, DWORD size,
                                            DWORD /*flags*/) {
  const FileHandle* file = FindFileHandle(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char name[32];
  const int length = std::snprintf(name, sizeof name, "/proc/self/fd/%d", file->fd);
  const DWORD needed = static_cast<DWORD>(length) + 1;
  if (!path || size < needed) return needed;
  std::memcpy(path, name, needed);
  return needed - 1;
}

KSPOSIX_API BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  if (ksposix::CallShouldFail(ksposix::Call::CreateDirectoryA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  unsigned mode = 0777;
  if (security && security->lpSecurityDescriptor &&
      !ksposix::FolderModeOf(
          static_cast<const SECURITY_DESCRIPTOR*>(security->lpSecurityDescriptor), &mode)) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  // mkdir never follows a symbolic link at the name: the name is new or
  // the call fails.
  if (mkdir(path, static_cast<mode_t>(mode)) != 0) {
    const int error = errno;
    SetLastError(error == EEXIST                       ? ERROR_ALREADY_EXISTS
                 : error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

KSPOSIX_API BOOL RemoveDirectoryA(LPCSTR path) {
  if (!path || path[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (rmdir(path) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      SetLastError(MissingError(path));
    } else if (error == ENOTDIR) {
      // A file or a link at the name, or a file on the way to it.
      struct stat info;
      SetLastError(lstat(path, &info) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    } else if (error == ENOTEMPTY || error == EEXIST) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else {
      SetLastError(ErrorFromErrno(error));
    }
    return FALSE;
  }
  return TRUE;
}

namespace {

// What GetKernelObjectSecurity writes: a self-relative descriptor and the
// owner after it.
struct OwnerDescriptor {
  ksposix::RelativeDescriptor head;
  ksposix::Sid owner;
};

}  // namespace

KSPOSIX_API BOOL GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION information,
                                         PSECURITY_DESCRIPTOR descriptor, DWORD size,
                                         LPDWORD needed) {
  const FileHandle* file = FindFileHandle(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (information != OWNER_SECURITY_INFORMATION || !needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *needed = sizeof(OwnerDescriptor);
  if (!descriptor || size < sizeof(OwnerDescriptor)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  struct stat info;
  if (fstat(file->fd, &info) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  OwnerDescriptor made{};
  made.head.revision = SECURITY_DESCRIPTOR_REVISION;
  made.head.control = SE_SELF_RELATIVE;
  made.head.owner = offsetof(OwnerDescriptor, owner);
  made.owner = ksposix::UnixUserSid(info.st_uid);
  std::memcpy(descriptor, &made, sizeof made);
  return TRUE;
}
