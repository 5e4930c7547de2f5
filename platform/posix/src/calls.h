// Counting and failure injection for the layer's system calls (see
// ks_posix/testing_calls.h).
#pragma once

namespace ksposix {

enum class Call {
  RegOpenKeyExA,
  RegOpenKeyExW,
  RegQueryValueExA,
  RegQueryValueExW,
  AllocateAndInitializeSid,
  CheckTokenMembership,
  LoadLibraryExA,
  LoadLibraryExW,
  GetProcAddress,
  GetModuleFileNameA,
  FindFirstFileA,
  CreateDirectoryA,
  MoveFileExA,
  kCount
};

// Counts one call of `call`; true when the test controls want it to fail.
bool CallShouldFail(Call call);

}  // namespace ksposix
