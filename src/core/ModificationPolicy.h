// Whether the user may modify the local system's GPIB settings: members of
// the built-in Administrators group always may; other users only when the
// machine-wide policy value says that administrator rights are not
// required.
//
// Both answers are cached for the life of the loaded module: the membership
// once computed, the policy once read successfully (while it cannot be
// read, it is read again at every consultation and administrator rights
// count as required). The caches are atomic, so concurrent first calls are
// safe; each computes the same answer.
#pragma once

#include <windows.h>

// Whether the calling thread's effective token is a member of the built-in
// Administrators group (S-1-5-32-544). A failed check counts as "no".
bool IsAdministrator();

// The machine policy HKLM\SOFTWARE\Kestrune\KS-488.2M,
// "RequireAdminToModifyOVS": a 32-bit number, 0 meaning administrator
// rights are not required. True while the value cannot be read.
bool AdminRequired();

// IsAdministrator(), or else not AdminRequired(); an administrator's answer
// does not read the policy.
bool MayModifySystem();

// Reads one registry value into the caller's buffer (`size` in: its bytes,
// out: the value's). False when the key cannot be opened or the value
// cannot be read into the buffer; each failure writes one line to the
// debugger output.
bool ReadRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* type,
                       void* data, DWORD* size);
