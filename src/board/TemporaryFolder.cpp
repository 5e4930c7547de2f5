#include "TemporaryFolder.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kPrefix[] = "gpi";
constexpr unsigned kLastNumber = 0xFFFFu;

#if defined(_WIN32)
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

// A descriptor that gives full access to the folder's owner and to what
// is made in it (the owner-rights identifier S-1-3-4, inherited), nothing
// to anyone else and nothing from the folder around it. Everything lies in
// this object: making it allocates nothing.
class OwnerOnlyDescriptor {
 public:
  bool Make() noexcept {
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    PSID ownerRights = ownerRights_;
    if (!InitializeSid(ownerRights, &creator, 1)) return false;
    *GetSidSubAuthority(ownerRights, 0) = SECURITY_CREATOR_OWNER_RIGHTS_RID;
    PACL acl = reinterpret_cast<PACL>(acl_);
    return InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, ownerRights) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  SECURITY_DESCRIPTOR* Get() noexcept { return &descriptor_; }

 private:
  SECURITY_DESCRIPTOR descriptor_;
  alignas(DWORD) BYTE acl_[64];
  alignas(DWORD) BYTE ownerRights_[SECURITY_MAX_SID_SIZE];
};

// Whether `sid` is the process's user or the owner its token gives what it
// creates (on Windows an administrator's objects belong to the
// Administrators group).
bool IsCallersOwnSid(PSID sid) {
  // A token is closed with CloseHandle, as a file is.
  ks::tvk::FileHandle token;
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
  // Room for a self-relative descriptor holding an owner.
  alignas(8) BYTE descriptor[256];
  DWORD needed = 0;
  if (!GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                               &needed))
    return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner &&
         IsCallersOwnSid(owner);
}

}  // namespace

HRESULT TemporaryFolder::CreateBeside(const char* neighbour) noexcept {
  handle_.reset();
  created_.reset();
  path_[0] = '\0';
  if (!neighbour) return E_FAIL;
  size_t cut = std::strlen(neighbour);
  while (cut > 0 && !IsSeparator(neighbour[cut - 1])) --cut;

  OwnerOnlyDescriptor ownerOnly;
  if (!ownerOnly.Make()) return E_FAIL;
  SECURITY_ATTRIBUTES security = {sizeof security, ownerOnly.Get(), FALSE};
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
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle_) return E_FAIL;
  // Someone else's folder, put at the name after it was made, is not used.
  // (Removing the name afterwards can do no harm: it takes an empty folder
  // only, and follows no link.)
  if (!IsCallersOwn(handle_.get())) return E_FAIL;
  // Room for the separator after it.
  const DWORD length = GetFinalPathNameByHandleA(handle_.get(), path_, sizeof path_ - 1, 0);
  if (length == 0 || length >= sizeof path_ - 1) return E_FAIL;
  path_[length] = kSeparator;
  path_[length + 1] = '\0';
  return S_OK;
}
