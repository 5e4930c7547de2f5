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

// A descriptor of ConvertStringSecurityDescriptorToSecurityDescriptorA, in
// a LocalAlloc block: the mode a folder made with it gets.
struct Descriptor {
  static constexpr uint32_t kMark = 0x4B535344u;  // "KSSD"
  uint32_t mark;
  uint32_t folderMode;
};

// The descriptor behind `descriptor`, or null when it is not one of the
// layer's.
const Descriptor* FindDescriptor(const void* descriptor);

// The token handles of OpenProcessToken; CloseHandle closes them.
bool IsTokenHandle(HANDLE handle);
void CloseTokenHandle(HANDLE handle);

}  // namespace ksposix
