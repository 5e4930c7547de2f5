/*
 * Maps errno values to HRESULT statuses paired with the system's own text, and throws them as
 * Failure with the caller's words in front.
 */
#include "hostkit/SystemError.h"

#include <cerrno>
#include <cstring>

#include "hostkit/Failure.h"
#include "hostkit/Statuses.h"

namespace hostkit {

SystemError ErrnoError(int code) {
  HRESULT status = E_FAIL;
  switch (code) {
    case ENOENT:
    case ENOTDIR: status = kFileNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: status = kAccessDenied; break;
    case ENOSPC:
    case EDQUOT: status = kDiskFull; break;
    case EEXIST: status = kFileExists; break;
    case ELOOP: status = kBadFileType; break;
    case EISDIR: status = kBadFileType; break;
    case EWOULDBLOCK: status = kLockViolation; break;
    case ENOMEM: status = E_OUTOFMEMORY; break;
    // An errno not listed keeps E_FAIL; only the strerror text then tells the causes apart.
    default: break;
  }
  return SystemError{status, std::strerror(code)};
}

// Reads errno as it is now, so a library call made since the failing one may have replaced it.
SystemError LastSystemError() { return ErrnoError(errno); }

void FailWithError(const SystemError& error, const std::string& what) {
  throw Failure(error.status, what + ": " + error.reason);
}

void FailWithLastError(const std::string& what) { FailWithError(LastSystemError(), what); }

}  // namespace hostkit
