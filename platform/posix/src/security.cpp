#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/security.h"

namespace {

constexpr BYTE kMaxSubAuthorities = 8;

// The layout of a security identifier, as Windows has it.
struct Sid {
  BYTE revision;
  BYTE subAuthorityCount;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD subAuthority[kMaxSubAuthorities];
};

bool IsAdministratorsGroup(const Sid& sid) {
  static const BYTE kNtAuthority[6] = {0, 0, 0, 0, 0, 5};
  return sid.revision == 1 && sid.subAuthorityCount == 2 &&
         std::memcmp(sid.authority.Value, kNtAuthority, sizeof kNtAuthority) == 0 &&
         sid.subAuthority[0] == SECURITY_BUILTIN_DOMAIN_RID &&
         sid.subAuthority[1] == DOMAIN_ALIAS_RID_ADMINS;
}

// Root counts as an administrator unless the environment says otherwise;
// nothing makes another user one.
bool ProcessIsAdministrator() {
  if (geteuid() != 0) return false;
  const char* setting = std::getenv("KSPOSIX_ROOT_NOT_ADMINISTRATOR");
  const bool notAdministrator = setting && *setting && std::strcmp(setting, "0") != 0;
  return !notAdministrator;
}

}  // namespace

KSPOSIX_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                          DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                          DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                          PSID* sid) {
  if (ksposix::CallShouldFail(ksposix::Call::AllocateAndInitializeSid)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!authority || !sid || count > kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Sid* made = static_cast<Sid*>(ksposix::AllocateBlock(sizeof(Sid)));
  if (!made) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const DWORD subs[kMaxSubAuthorities] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  made->revision = 1;
  made->subAuthorityCount = count;
  made->authority = *authority;
  for (BYTE i = 0; i < kMaxSubAuthorities; ++i) made->subAuthority[i] = i < count ? subs[i] : 0;
  *sid = made;
  return TRUE;
}

KSPOSIX_API PSID FreeSid(PSID sid) {
  ksposix::FreeBlock(sid);
  return nullptr;
}

KSPOSIX_API BOOL CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember) {
  if (ksposix::CallShouldFail(ksposix::Call::CheckTokenMembership)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!sid || !isMember) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *isMember = IsAdministratorsGroup(*static_cast<const Sid*>(sid)) && ProcessIsAdministrator();
  return TRUE;
}
