// Test controls of the host's objects (target descriptions, stream
// providers and streams, the copier's sinks and conflict list): every call they serve is counted,
// and a chosen call can be made to fail at its nth occurrence with a chosen status. Library-wide,
// so that a stream a provider hands out obeys them too; safe across threads.
#pragma once

#include <windows.h>

namespace orvale {

// Every call the host's objects serve (AddRef, Release and QueryInterface
// are not counted).
enum class HostCall {
  GetKind,               // target description 3
  GetSystemName,         // target description 4
  GetFilePath,           // target description 5
  GetConfigurationText,  // target description 8
  CreateStream,          // stream provider 3
  OpenStream,            // stream provider 4
  Read,                  // stream 3
  Write,                 // stream 4
  Seek,                  // stream 5
  Commit,                // stream 7
  Describe,              // description sink 3
  ReportConflict,        // conflict sink 3
  ResetConflicts,        // conflict enumerator 3
  NextConflict,          // conflict enumerator 4
  Applied,               // progress sink 3
  kCount
};

// Makes the `occurrence`th call of `call` from now on (1 = the next one)
// answer `status` without doing its work; its out values are cleared. Any
// number of failures may be armed at once.
void FailCall(HostCall call, unsigned long occurrence = 1, HRESULT status = E_FAIL);
// Disarms every armed failure.
void ClearFailures();

// Calls of `call` since the last ClearCalls.
unsigned long Calls(HostCall call);
void ClearCalls();

// Objects of this library alive now.
long LiveObjects();

}  // namespace orvale
