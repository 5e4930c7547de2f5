#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "allocator.h"
#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/security.h"
#include "security_types.h"

namespace {

using ksposix::kMaxSubAuthorities;
using ksposix::Sid;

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

namespace ksposix {

Sid UnixUserSid(uid_t uid) {
  Sid sid{};
  sid.revision = 1;
  sid.subAuthorityCount = 2;
  sid.authority = SID_IDENTIFIER_AUTHORITY{{0, 0, 0, 0, 0, 22}};
  sid.subAuthority[0] = 1;
  sid.subAuthority[1] = static_cast<DWORD>(uid);
  return sid;
}

const Descriptor* FindDescriptor(const void* descriptor) {
  const Descriptor* found = static_cast<const Descriptor*>(descriptor);
  return found && found->mark == Descriptor::kMark ? found : nullptr;
}

namespace {

// A token handle of OpenProcessToken: marked, so that CloseHandle knows it.
struct TokenHandle {
  static constexpr uint32_t kMark = 0x4B53544Bu;  // "KSTK"
  uint32_t mark = kMark;
};

}  // namespace

bool IsTokenHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE &&
         static_cast<const TokenHandle*>(handle)->mark == TokenHandle::kMark;
}

void CloseTokenHandle(HANDLE handle) {
  TokenHandle* token = static_cast<TokenHandle*>(handle);
  token->mark = 0;
  delete token;
}

}  // namespace ksposix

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
  const size_t at = (head + alignof(Sid) - 1) / alignof(Sid) * alignof(Sid);
  *needed = static_cast<DWORD>(at + sizeof(Sid));
  if (!information || size < *needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Sid* sid = reinterpret_cast<Sid*>(static_cast<BYTE*>(information) + at);
  *sid = ksposix::UnixUserSid(geteuid());
  if (informationClass == TokenUser) {
    static_cast<TOKEN_USER*>(information)->User = SID_AND_ATTRIBUTES{sid, 0};
  } else {
    static_cast<TOKEN_OWNER*>(information)->Owner = sid;
  }
  return TRUE;
}

namespace {

// A small cursor over SDDL text.
struct SddlCursor {
  const char* at;

  bool Take(const char* word) {
    const size_t length = std::strlen(word);
    if (std::strncmp(at, word, length) != 0) return false;
    at += length;
    return true;
  }
  // Two-letter codes up to the next ';' or ')', each one of `allowed`
  // (codes separated by one blank); `count` receives how many there were.
  bool Codes(const char* allowed, int* count) {
    *count = 0;
    while (*at && *at != ';' && *at != ')') {
      if (!at[1] || !IsCode(allowed, at)) return false;
      at += 2;
      ++*count;
    }
    return true;
  }
  static bool IsCode(const char* allowed, const char* two) {
    for (const char* code = allowed; code[0] && code[1]; code += 3) {
      if (code[0] == two[0] && code[1] == two[1]) return true;
      if (!code[2]) break;
    }
    return false;
  }
  bool HexNumber() {
    if (!Take("0x") && !Take("0X")) return false;
    const char* first = at;
    while (std::isxdigit(static_cast<unsigned char>(*at))) ++at;
    return at > first;
  }
};

// One allow ACE for the owner, SYSTEM or the Administrators.
bool OwnerAce(SddlCursor& text) {
  int count = 0;
  if (!text.Take("(A;") || !text.Codes("OI CI NP IO", &count) || !text.Take(";")) return false;
  if (!text.HexNumber() && (!text.Codes("FA GA GR GW GX FR FW FX", &count) || count == 0))
    return false;
  if (!text.Take(";;;")) return false;
  if (!text.Take("OW") && !text.Take("CO") && !text.Take("SY") && !text.Take("BA")) return false;
  return text.Take(")");
}

}  // namespace

KSPOSIX_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(
    LPCSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  if (!text || !descriptor || revision != SDDL_REVISION_1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SddlCursor cursor{text};
  bool valid = cursor.Take("D:");
  if (valid) {
    while (cursor.Take("P") || cursor.Take("AI") || cursor.Take("AR")) {
    }
    int aces = 0;
    while (valid && *cursor.at) {
      valid = OwnerAce(cursor);
      ++aces;
    }
    valid = valid && aces > 0;
  }
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* made = static_cast<ksposix::Descriptor*>(LocalAlloc(LMEM_FIXED, sizeof(ksposix::Descriptor)));
  if (!made) return FALSE;
  made->mark = ksposix::Descriptor::kMark;
  made->folderMode = 0700;
  *descriptor = made;
  if (size) *size = sizeof(ksposix::Descriptor);
  return TRUE;
}
