// Security identifiers and token membership.
//
// The one group the layer knows is the built-in Administrators group
// S-1-5-32-544: the calling process is a member when its effective user is
// root, unless $KSPOSIX_ROOT_NOT_ADMINISTRATOR is set to a non-empty value
// other than "0" (so tests can run as root without administrator rights; no
// setting makes another user a member). Every other identifier answers "not
// a member".
#pragma once

#include "base.h"

typedef void* PSID;
typedef BOOL* PBOOL;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
typedef SID_IDENTIFIER_AUTHORITY* PSID_IDENTIFIER_AUTHORITY;

#define SECURITY_NT_AUTHORITY \
  { 0, 0, 0, 0, 0, 5 }
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u
#define DOMAIN_ALIAS_RID_USERS 0x00000221u

// At most 8 sub-authorities. The identifier is freed with FreeSid.
KSPOSIX_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                          DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                          DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                          PSID* sid);
// Returns null, as Windows does.
KSPOSIX_API PSID FreeSid(PSID sid);

// Only the calling thread's own token (null) is served; another token gives
// FALSE with ERROR_INVALID_HANDLE.
KSPOSIX_API BOOL CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember);
