// Security identifiers, token membership, the process's token, security
// descriptors from text and the owner of an open file.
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

// Whether two identifiers are the same (revision, authority and every
// sub-authority); FALSE for a null one.
KSPOSIX_API BOOL EqualSid(PSID a, PSID b);

// The process's token. Users are named S-1-22-1-<uid>, the identifiers
// Windows and Samba give Unix users: a token's user and owner are both the
// effective user's. Only the calling process (GetCurrentProcess) is served,
// with any access; the token is closed with CloseHandle.
#define TOKEN_QUERY 0x0008u
typedef HANDLE* PHANDLE;
typedef DWORD* PDWORD;
typedef ULONG* PULONG;

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenOwner = 4 };
struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_OWNER {
  PSID Owner;
};

// The pseudo handle of the calling process, as on Windows.
KSPOSIX_API HANDLE GetCurrentProcess(void);
KSPOSIX_API BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
// TokenUser or TokenOwner into `information` (the identifier follows the
// structure in the same buffer). A buffer that is too small gives FALSE
// with ERROR_INSUFFICIENT_BUFFER and the size needed in `needed`; another
// class gives ERROR_INVALID_PARAMETER.
KSPOSIX_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class,
                                     LPVOID information, DWORD size, PDWORD needed);

// Security descriptors, as far as the layer serves them: one that grants
// access to the owner alone. A folder that CreateDirectoryA makes with one
// is mode 0700 (the umask may take more away), writable, readable and
// searchable by its owner only; CreateFileA ignores descriptors.
typedef void* PSECURITY_DESCRIPTOR;
#define SDDL_REVISION_1 1u

// From the SDDL text of a discretionary ACL that grants only to the owner:
// "D:" with the flags P, AI or AR, then one or more allow ACEs
// "(A;<flags>;<rights>;;;<trustee>)" whose trustee is OW (owner rights) or
// CO (creator owner), or SY or BA (both root on Linux), with any ACE flags
// (OI, CI, NP, IO) and rights (FA, GA, GR, GW, GX, FR, FW, FX or 0x hex).
// Any other text, an owner, group or system ACL part included, gives FALSE
// with ERROR_INVALID_PARAMETER. The descriptor is freed with LocalFree;
// `size` (may be null) receives its size.
KSPOSIX_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(
    LPCSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor, PULONG size);

// The owner of an open file or folder (a handle of CreateFileA), as
// S-1-22-1-<uid> of the descriptor's owner (fstat: the file the handle
// holds, whatever its name has become). Only SE_FILE_OBJECT and
// OWNER_SECURITY_INFORMATION are served (else ERROR_INVALID_PARAMETER);
// `owner` points into `descriptor`, which the caller frees with LocalFree.
// Answers ERROR_SUCCESS or an error number.
enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1 };
typedef DWORD SECURITY_INFORMATION;
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
struct ACL;
typedef ACL* PACL;
KSPOSIX_API DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                  PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                  PSECURITY_DESCRIPTOR* descriptor);
