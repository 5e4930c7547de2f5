/*
 * Provides a set of Windows security calls on top of Unix user ids. Who the process is comes from
 * geteuid, turned into a SID for token queries and into a yes or no for the administrators check.
 * Descriptors and access lists live in the caller's memory and are built in order: initialize the
 * list, append entries, then attach it to an initialized descriptor. FolderModeOf finally reduces
 * such a descriptor to a Unix folder mode or declines it.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "allocator.h"
#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/security.h"
#include "security_types.h"

namespace {

using ksposix::kMaxSubAuthorities;
using ksposix::Sid;

// Matches S-1-5-32-544 and nothing else. The count is tested before the sub-authorities, so a
// shorter SID fails without its absent entries being read.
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
  // Unset, empty and "0" all leave root an administrator; another value, such as "1", takes that
  // away.
  const bool notAdministrator = setting && *setting && std::strcmp(setting, "0") != 0;
  return !notAdministrator;
}

}  // namespace

KSPOSIX_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                          DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                          DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                          PSID* sid) {
  // Comes before the argument checks, so a failure asked for here wins over a bad argument, and it
  // reports the same error as a real lack of memory.
  if (ksposix::CallShouldFail(ksposix::Call::AllocateAndInitializeSid)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!authority || !sid || count > kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Takes room for all eight sub-authorities whatever the count is. The block comes from
  // AllocateBlock, so it has to go back through FreeSid.
  Sid* made = static_cast<Sid*>(ksposix::AllocateBlock(sizeof(Sid)));
  if (!made) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const DWORD subs[kMaxSubAuthorities] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  made->revision = 1;
  made->subAuthorityCount = count;
  made->authority = *authority;
  // Slots past the count are zeroed, even if the caller passed values for them.
  for (BYTE i = 0; i < kMaxSubAuthorities; ++i) made->subAuthority[i] = i < count ? subs[i] : 0;
  *sid = made;
  return TRUE;
}

// Null is the success result of this call on Windows.
KSPOSIX_API PSID FreeSid(PSID sid) {
  ksposix::FreeBlock(sid);
  return nullptr;
}

KSPOSIX_API BOOL CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember) {
  if (ksposix::CallShouldFail(ksposix::Call::CheckTokenMembership)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Only a null token, which stands for the caller itself, is accepted. A handle from
  // OpenProcessToken is refused here too.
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

namespace ksposix {

Sid UnixUserSid(uid_t uid) {
  Sid sid{};
  sid.revision = 1;
  sid.subAuthorityCount = 2;
  // The authority is a six-byte number with its high byte first, so 22 sits in the last one. User
  // 1000 becomes S-1-22-1-1000.
  sid.authority = SID_IDENTIFIER_AUTHORITY{{0, 0, 0, 0, 0, 22}};
  sid.subAuthority[0] = 1;
  sid.subAuthority[1] = static_cast<DWORD>(uid);
  return sid;
}

namespace {

// A token handle of OpenProcessToken: marked, so that CloseHandle knows it.
struct TokenHandle {
  static constexpr uint32_t kMark = 0x4B53544Bu;  // "KSTK"
  // The sole member, so the first four bytes behind a handle are enough to recognize a token.
  uint32_t mark = kMark;
};

}  // namespace

// Reads through the handle, so a value other than null and INVALID_HANDLE_VALUE must point at four
// or more readable bytes. INVALID_HANDLE_VALUE is ruled out first because it is the process handle
// of GetCurrentProcess and no address.
bool IsTokenHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE &&
         static_cast<const TokenHandle*>(handle)->mark == TokenHandle::kMark;
}

// Expects a handle that IsTokenHandle has accepted, since it is deleted here without another
// check.
void CloseTokenHandle(HANDLE handle) {
  TokenHandle* token = static_cast<TokenHandle*>(handle);
  token->mark = 0;
  delete token;
}

}  // namespace ksposix

// Compares only the sub-authorities in use, so a SID in a short caller's buffer is not read past
// its end. A count above eight makes the two unequal, even for the same pointer. Null gives FALSE
// and leaves the last error alone.
KSPOSIX_API BOOL EqualSid(PSID a, PSID b) {
  if (!a || !b) return FALSE;
  const Sid& x = *static_cast<const Sid*>(a);
  const Sid& y = *static_cast<const Sid*>(b);
  if (x.revision != y.revision || x.subAuthorityCount != y.subAuthorityCount ||
      x.subAuthorityCount > kMaxSubAuthorities ||
      std::memcmp(x.authority.Value, y.authority.Value, sizeof x.authority.Value) != 0)
    return FALSE;
  for (BYTE i = 0; i < x.subAuthorityCount; ++i)
    if (x.subAuthority[i] != y.subAuthority[i]) return FALSE;
  return TRUE;
}

// A fixed marker rather than a real handle; OpenProcessToken compares against it and accepts no
// other process.
KSPOSIX_API HANDLE GetCurrentProcess(void) { return INVALID_HANDLE_VALUE; }

KSPOSIX_API BOOL OpenProcessToken(HANDLE process, DWORD /*access*/, PHANDLE token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Each call makes a new object that the caller must close. The nothrow form turns a failed
  // allocation into an error code instead of an exception crossing the API.
  HANDLE made = new (std::nothrow) ksposix::TokenHandle;
  if (!made) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *token = made;
  return TRUE;
}

KSPOSIX_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                                     LPVOID information, DWORD size, PDWORD needed) {
  if (!ksposix::IsTokenHandle(token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!needed || (informationClass != TokenUser && informationClass != TokenOwner)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The structure, then the identifier it points at, in one buffer.
  const size_t head = informationClass == TokenUser ? sizeof(TOKEN_USER) : sizeof(TOKEN_OWNER);
  // Rounds the head up to the next multiple of the Sid's alignment. With an alignment of 4, a head
  // of 16 stays 16 and one of 18 would become 20.
  const size_t at = (head + alignof(Sid) - 1) / alignof(Sid) * alignof(Sid);
  *needed = static_cast<DWORD>(at + sizeof(Sid));
  // The needed size is already stored at this point, so a caller can ask with a null buffer first
  // and call again with enough room.
  if (!information || size < *needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Sid* sid = reinterpret_cast<Sid*>(static_cast<BYTE*>(information) + at);
  *sid = ksposix::UnixUserSid(geteuid());
  // Both classes report the effective user. The stored pointer leads into this same buffer, so a
  // byte copy of the buffer would still point at the original.
  if (informationClass == TokenUser) {
    static_cast<TOKEN_USER*>(information)->User = SID_AND_ATTRIBUTES{sid, 0};
  } else {
    static_cast<TOKEN_OWNER*>(information)->Owner = sid;
  }
  return TRUE;
}

KSPOSIX_API DWORD GetLengthSid(PSID sid) {
  const Sid* at = static_cast<const Sid*>(sid);
  // Eight fixed bytes (revision, count, six of authority) and four per sub-authority: two of them
  // make 16.
  return at ? 8u + 4u * at->subAuthorityCount : 0u;
}

KSPOSIX_API BOOL InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE count) {
  if (!sid || !authority || count > kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the first `count` sub-authorities are the caller's room.
  BYTE* at = static_cast<BYTE*>(sid);
  // Filled in byte by byte, because assigning a whole Sid would write 40 bytes where a caller with
  // one sub-authority may own just 12.
  at[0] = 1;
  at[1] = count;
  std::memcpy(at + 2, authority->Value, 6);
  std::memset(at + 8, 0, 4u * count);
  return TRUE;
}

// The caller must pass a non-null SID and an index within its room; neither is checked here.
KSPOSIX_API DWORD* GetSidSubAuthority(PSID sid, DWORD index) {
  return &static_cast<Sid*>(sid)->subAuthority[index];
}

// Leaves a descriptor without owner, group or lists. FolderModeOf reads that state as 0777 until a
// list is attached.
KSPOSIX_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<SECURITY_DESCRIPTOR*>(descriptor) =
      SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr, nullptr, nullptr};
  return TRUE;
}

namespace {

// An absolute descriptor of the layer's revision, or null.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor) {
  auto* found = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  // The self-relative form holds offsets where this structure has pointers, so the setters must
  // not write to it.
  if (!found || found->Revision != SECURITY_DESCRIPTOR_REVISION ||
      (found->Control & SE_SELF_RELATIVE))
    return nullptr;
  return found;
}

}  // namespace

KSPOSIX_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                           BOOL /*defaulted*/) {
  SECURITY_DESCRIPTOR* absolute = Absolute(descriptor);
  if (!absolute) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  if (present) {
    absolute->Control |= SE_DACL_PRESENT;
    // Stores the pointer, not a copy: the list has to outlive the descriptor. Null is allowed
    // along with the present flag, and FolderModeOf treats it like an absent list.
    absolute->Dacl = dacl;
  } else {
    absolute->Control &= static_cast<WORD>(~SE_DACL_PRESENT);
    absolute->Dacl = nullptr;
  }
  return TRUE;
}

KSPOSIX_API BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                              SECURITY_DESCRIPTOR_CONTROL mask,
                                              SECURITY_DESCRIPTOR_CONTROL bits) {
  SECURITY_DESCRIPTOR* absolute = Absolute(descriptor);
  if (!absolute) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  // The protected flag is the one bit that can be changed here. The others describe the
  // descriptor's form and contents, and setting them by hand could contradict its pointers.
  if ((mask & ~SE_DACL_PROTECTED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only bits named in the mask change. A mask of SE_DACL_PROTECTED with bits 0 clears the flag,
  // and a mask of 0 changes nothing.
  absolute->Control = static_cast<WORD>((absolute->Control & ~mask) | (bits & mask));
  return TRUE;
}

KSPOSIX_API BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                            LPBOOL defaulted) {
  const auto* head = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  if (!head || !owner || head->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  // Revision and control sit at the same place in both forms, so the flag can be read before the
  // form is known. An owner offset of 0 means there is no owner and gives null.
  if (head->Control & SE_SELF_RELATIVE) {
    // The self-relative form: offsets from the descriptor's start.
    const auto* relative = static_cast<const ksposix::RelativeDescriptor*>(descriptor);
    *owner = relative->owner
                 ? reinterpret_cast<PSID>(static_cast<BYTE*>(descriptor) + relative->owner)
                 : nullptr;
  } else {
    *owner = head->Owner;
  }
  if (defaulted) *defaulted = FALSE;
  return TRUE;
}

KSPOSIX_API BOOL InitializeAcl(PACL acl, DWORD size, DWORD revision) {
  // The size is kept in 16 bits and rounded down to a multiple of four, so 0xFFFC is the largest
  // that fits. A size of 103 is stored as 100.
  if (!acl || size < sizeof(ACL) || size > 0xFFFCu || revision != ACL_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *acl = ACL{ACL_REVISION, 0, static_cast<WORD>(size & ~3u), 0, 0};
  return TRUE;
}

namespace {

// The end of the entries of `acl`: where the next one goes.
DWORD UsedBytes(const ACL& acl) {
  // Adds up the sizes the entries state about themselves, so each AceSize must be right. An empty
  // list uses 8 bytes; one entry with a 12-byte SID adds 20 and makes 28.
  DWORD used = sizeof(ACL);
  const BYTE* at = reinterpret_cast<const BYTE*>(&acl) + sizeof(ACL);
  for (WORD i = 0; i < acl.AceCount; ++i) {
    const ACE_HEADER* header = reinterpret_cast<const ACE_HEADER*>(at);
    used += header->AceSize;
    at += header->AceSize;
  }
  return used;
}

}  // namespace

KSPOSIX_API BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask,
                                       PSID sid) {
  if (!acl || !sid || revision != ACL_REVISION || acl->AclRevision != ACL_REVISION ||
      (flags & ~0x1Fu) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD sidLength = GetLengthSid(sid);
  // SidStart is already the first part of the SID, so the entry is measured up to it and not by
  // the structure's size. A 16-byte SID makes an entry of 24 bytes.
  const DWORD aceSize = offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength;
  const DWORD used = UsedBytes(*acl);
  if (used + aceSize > acl->AclSize) {
    SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
    return FALSE;
  }
  BYTE* at = reinterpret_cast<BYTE*>(acl) + used;
  ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(flags), static_cast<WORD>(aceSize)};
  std::memcpy(at, &header, sizeof header);
  std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, Mask), &mask, sizeof mask);
  std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, SidStart), sid, sidLength);
  // Counted after the entry is written, and a call that fails earlier leaves the list as it was.
  ++acl->AceCount;
  return TRUE;
}

namespace ksposix {

namespace {

// Whether `sid` stands for the owner, SYSTEM or the Administrators.
bool IsOwnerSide(const BYTE* sid) {
  static const BYTE kOwnerRights[] = {1, 1, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0};
  static const BYTE kCreatorOwner[] = {1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  static const BYTE kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  static const BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  // Each comparison covers the whole known SID including its count byte, so a longer SID with the
  // same beginning does not match.
  for (const auto& [known, length] :
       {std::pair<const BYTE*, size_t>{kOwnerRights, sizeof kOwnerRights},
        {kCreatorOwner, sizeof kCreatorOwner},
        {kSystem, sizeof kSystem},
        {kAdministrators, sizeof kAdministrators}})
    if (std::memcmp(sid, known, length) == 0) return true;
  return false;
}

}  // namespace

bool FolderModeOf(const SECURITY_DESCRIPTOR* descriptor, unsigned* mode) {
  if (!descriptor || descriptor->Revision != SECURITY_DESCRIPTOR_REVISION ||
      (descriptor->Control & SE_SELF_RELATIVE))
    return false;
  // No list, or a null one, means on Windows that everyone has access.
  if (!(descriptor->Control & SE_DACL_PRESENT) || !descriptor->Dacl) {
    *mode = 0777;
    return true;
  }
  const ACL& acl = *descriptor->Dacl;
  const BYTE* at = reinterpret_cast<const BYTE*>(&acl) + sizeof(ACL);
  for (WORD i = 0; i < acl.AceCount; ++i) {
    ACE_HEADER header;
    std::memcpy(&header, at, sizeof header);
    // One entry of another type, or for somebody else, declines the whole descriptor, and the mode
    // is left unwritten. The entry's mask and flags are not looked at. A list without entries
    // passes the loop and gives 0700.
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
        !IsOwnerSide(at + offsetof(ACCESS_ALLOWED_ACE, SidStart)))
      return false;
    at += header.AceSize;
  }
  *mode = 0700;
  return true;
}

}  // namespace ksposix
