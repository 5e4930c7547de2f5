// Security identifiers, token membership, the process's token, security
// descriptors and access-control lists, and the owner of an open file.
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

// Identifiers in the caller's memory.
#define SECURITY_MAX_SID_SIZE 68
#define SECURITY_CREATOR_SID_AUTHORITY \
  { 0, 0, 0, 0, 0, 3 }
#define SECURITY_CREATOR_OWNER_RID 0x00000000u
#define SECURITY_CREATOR_OWNER_RIGHTS_RID 0x00000004u
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
// The size of an identifier of `count` sub-authorities is 8 + 4 count.
KSPOSIX_API DWORD GetLengthSid(PSID sid);
// Makes an identifier of `count` sub-authorities (at most 8), all 0, at
// `sid`, which has room for it.
KSPOSIX_API BOOL InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE count);
KSPOSIX_API DWORD* GetSidSubAuthority(PSID sid, DWORD index);

// Security descriptors and access-control lists in the caller's memory,
// laid out as Windows has them (absolute descriptors).
typedef void* PSECURITY_DESCRIPTOR;
typedef DWORD ACCESS_MASK;
typedef WORD SECURITY_DESCRIPTOR_CONTROL;
#define SECURITY_DESCRIPTOR_REVISION 1u
#define SE_DACL_PRESENT 0x0004u
#define SE_DACL_PROTECTED 0x1000u
#define SE_SELF_RELATIVE 0x8000u
#define ACL_REVISION 2u
#define ACCESS_ALLOWED_ACE_TYPE 0u
#define OBJECT_INHERIT_ACE 0x01u
#define CONTAINER_INHERIT_ACE 0x02u
#define NO_PROPAGATE_INHERIT_ACE 0x04u
#define INHERIT_ONLY_ACE 0x08u
#define FILE_ALL_ACCESS 0x001F01FFu

struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
typedef ACL* PACL;
struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;  // the identifier begins here
};
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))

KSPOSIX_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
KSPOSIX_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                           BOOL defaulted);
// Only SE_DACL_PROTECTED may be set or cleared (else ERROR_INVALID_PARAMETER).
KSPOSIX_API BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                              SECURITY_DESCRIPTOR_CONTROL mask,
                                              SECURITY_DESCRIPTOR_CONTROL bits);
// The owner of an absolute or a self-relative descriptor (null if none).
KSPOSIX_API BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                            LPBOOL defaulted);
KSPOSIX_API BOOL InitializeAcl(PACL acl, DWORD size, DWORD revision);
// Appends an allow entry; FALSE with ERROR_ALLOTTED_SPACE_EXCEEDED when it
// does not fit.
KSPOSIX_API BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);

// What a folder made with a descriptor (CreateDirectoryA) becomes on
// Linux: without a discretionary ACL, or with a null one, mode 0777 (less
// the umask); with one whose every entry allows access to the owner only
// (S-1-3-4 owner rights, S-1-3-0 creator owner) or to SYSTEM or the
// Administrators (S-1-5-18, S-1-5-32-544: root on Linux), mode 0700,
// writable, readable and searchable by its owner alone. Any other
// descriptor is not served: ERROR_INVALID_SECURITY_DESCR.

// The owner of what a handle of CreateFileA holds (fstat: the file or
// folder itself, whatever its name has become), as S-1-22-1-<uid>, in a
// self-relative descriptor written into `descriptor`. Only
// OWNER_SECURITY_INFORMATION is served (else ERROR_INVALID_PARAMETER); a
// buffer that is too small gives ERROR_INSUFFICIENT_BUFFER and the size
// needed in `needed`.
typedef DWORD SECURITY_INFORMATION;
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
KSPOSIX_API BOOL GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION information,
                                         PSECURITY_DESCRIPTOR descriptor, DWORD size,
                                         LPDWORD needed);
