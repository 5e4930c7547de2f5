// What the layer's security calls hand out: identifiers, descriptors and
// the process's token.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "ks_posix/security.h"

namespace ksposix {

constexpr BYTE kMaxSubAuthorities = 8;

// A security identifier laid out as Windows has it, with room for eight
// sub-authorities. Users are the Unix users' identifiers S-1-22-1-<uid>, as
// Samba and Windows name them.
struct Sid {
  BYTE revision;
  BYTE subAuthorityCount;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD subAuthority[kMaxSubAuthorities];
};

// The identifier of the Unix user `uid`.
Sid UnixUserSid(uid_t uid);

// A self-relative descriptor: where its parts are, from its start.
struct RelativeDescriptor {
  BYTE revision;
  BYTE sbz1;
  SECURITY_DESCRIPTOR_CONTROL control;
  DWORD owner;
  DWORD group;
  DWORD sacl;
  DWORD dacl;
};

// The mode of a folder made with `descriptor` (see ks_posix/security.h);
// false when the layer does not serve such a descriptor.
bool FolderModeOf(const SECURITY_DESCRIPTOR* descriptor, unsigned* mode);

// The token handles of OpenProcessToken; CloseHandle closes them.
bool IsTokenHandle(HANDLE handle);
void CloseTokenHandle(HANDLE handle);

}  // namespace ksposix
