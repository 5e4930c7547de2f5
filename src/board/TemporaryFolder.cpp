#include "TemporaryFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>

namespace {

// Full access for the folder's owner and for what is made in it, nothing
// for anyone else, nothing inherited from the folder around it.
constexpr char kOwnerOnly[] = "D:P(A;OICI;FA;;;OW)";
constexpr char kPrefix[] = "gpi";
constexpr unsigned kLastNumber = 0xFFFFu;

#if defined(_WIN32)
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

// Whether `sid` is the process's user or the owner its token gives what it
// creates (on Windows an administrator's objects belong to the
// Administrators group).
bool IsCallersOwnSid(PSID sid) {
  ks::tvk::KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    // Room for the structure and the largest identifier.
    alignas(8) BYTE buffer[128];
    DWORD needed = 0;
    if (!GetTokenInformation(token.get(), kind, buffer, sizeof buffer, &needed)) continue;
    const PSID own = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
    if (EqualSid(sid, own)) return true;
  }
  return false;
}

// Whether what `handle` holds belongs to the caller.
bool IsCallersOwn(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const ks::tvk::LocalMemory held(descriptor);
  return owner && IsCallersOwnSid(owner);
}

}  // namespace

HRESULT TemporaryFolder::CreateBeside(const char* neighbour) noexcept {
  handle_.reset();
  created_.reset();
  path_[0] = '\0';
  if (!neighbour) return E_FAIL;
  size_t cut = std::strlen(neighbour);
  while (cut > 0 && !IsSeparator(neighbour[cut - 1])) --cut;

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kOwnerOnly, SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return E_FAIL;
  const ks::tvk::LocalMemory held(descriptor);
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
  for (unsigned number = 1; number <= kLastNumber; ++number) {
    const int length = std::snprintf(name_, sizeof name_, "%.*s%s%X.DIR", static_cast<int>(cut),
                                     neighbour, kPrefix, number);
    if (length < 0 || static_cast<size_t>(length) >= sizeof name_) return E_FAIL;
    if (CreateDirectoryA(name_, &security)) {
      created_.reset(name_);
      const HRESULT opened = Open();
      if (FAILED(opened)) {
        handle_.reset();
        created_.reset();
        path_[0] = '\0';
      }
      return opened;
    }
    // A name that is there already, whatever it is, is left alone.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return E_FAIL;
  }
  return E_FAIL;
}

HRESULT TemporaryFolder::Open() noexcept {
  // The folder itself, not what a link at its name would point at; shared
  // for reading and writing, not for deleting, so that on Windows nobody
  // renames it while it is open.
  handle_.reset(CreateFileA(name_, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
  if (!handle_) return E_FAIL;
  if (!IsCallersOwn(handle_.get())) {
    // Someone else's, put at the name after it was made: not this owner's
    // to remove.
    handle_.reset();
    (void)created_.release();
    return E_FAIL;
  }
  // Room for the separator after it.
  const DWORD length = GetFinalPathNameByHandleA(handle_.get(), path_, sizeof path_ - 1, 0);
  if (length == 0 || length >= sizeof path_ - 1) return E_FAIL;
  path_[length] = kSeparator;
  path_[length + 1] = '\0';
  return S_OK;
}
