// A stand-in for the host's utility library "ovsutils.dll": the four entry
// points of the contract, each counted (in ovsprobe.dll); its texts are
// task memory, freed with ovsFree.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "OvsProbe.h"

#if defined(_WIN32)
#define OVS_EXPORT __declspec(dllexport)
#else
#define OVS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A task-memory copy of ASCII text as wide text.
WCHAR* WideCopy(const char* text) {
  // The length leaves out the terminator, so one more unit is allocated and the loop runs up to
  // and including `length`. For "42" that is three units: '4', '2' and 0.
  const size_t length = std::strlen(text);
  WCHAR* copy = static_cast<WCHAR*>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  for (size_t i = 0; i <= length; ++i) copy[i] = static_cast<WCHAR>(text[i]);
  return copy;
}

// Gives 0 to 15, or -1 for anything else, the terminator included: 'b' is 1 + 10 = 11.
int HexDigit(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `text`; false when one is not a digit.
bool ReadHex(const WCHAR*& text, int digits, unsigned long& value) {
  // Builds the number from its most significant digit: "1F" gives 1, then 1 * 16 + 15 = 31. The
  // callers ask for at most eight digits, which fit 32 bits.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexDigit(*text);
    // Text that ends early stops here as well, since its terminator is no digit; nothing past it
    // is read.
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned long>(digit);
    ++text;
  }
  return true;
}

// Steps over `c` when it is next, and leaves the position alone otherwise.
bool Expect(const WCHAR*& text, WCHAR c) {
  if (*text != c) return false;
  ++text;
  return true;
}

// Called on load and unload by DllMain or by the constructor and destructor functions below.
void Attached(bool attached) {
  if (attached)
    ++OvsProbe().utilityAttached;
  else
    ++OvsProbe().utilityDetached;
}

}  // namespace

extern "C" {

// The call is counted before its arguments are checked, so refused calls show in the probe too.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsU32ToString(unsigned value, WCHAR** text) {
  ++OvsProbe().utilityCalls;
  if (!text) return E_POINTER;
  // The largest value, 4294967295, needs ten digits and a terminator, which fit.
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "%u", value);
  *text = WideCopy(narrow);
  // A failed copy has already stored null in *text, so the caller gets no stale pointer with
  // E_OUTOFMEMORY.
  return *text ? S_OK : E_OUTOFMEMORY;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGuidFromString(const WCHAR* text, GUID* guid) {
  ++OvsProbe().utilityCalls;
  if (!text || !guid) return E_POINTER;
  unsigned long part;
  // The fields are gathered in a local and copied out at the end, so malformed text leaves the
  // caller's GUID untouched.
  GUID parsed;
  const WCHAR* p = text;
  // The order within the condition matters: Expect moves p past the brace before ReadHex starts on
  // the digits.
  if (!Expect(p, '{') || !ReadHex(p, 8, part)) return E_INVALIDARG;
  parsed.Data1 = static_cast<uint32_t>(part);
  if (!Expect(p, '-') || !ReadHex(p, 4, part)) return E_INVALIDARG;
  parsed.Data2 = static_cast<uint16_t>(part);
  if (!Expect(p, '-') || !ReadHex(p, 4, part)) return E_INVALIDARG;
  parsed.Data3 = static_cast<uint16_t>(part);
  // The last two groups are read byte by byte into Data4. Dashes are due before bytes 0 and 2,
  // which splits the eight bytes into groups of four and twelve digits.
  for (int i = 0; i < 8; ++i) {
    if ((i == 0 || i == 2) && !Expect(p, '-')) return E_INVALIDARG;
    if (!ReadHex(p, 2, part)) return E_INVALIDARG;
    parsed.Data4[i] = static_cast<uint8_t>(part);
  }
  // The text has to end right after the brace; trailing characters are refused.
  if (!Expect(p, '}') || *p) return E_INVALIDARG;
  *guid = parsed;
  return S_OK;
}

OVS_EXPORT HRESULT STDAPICALLTYPE ovsGuidToString(const GUID* guid, WCHAR** text) {
  ++OvsProbe().utilityCalls;
  if (!guid || !text) return E_POINTER;
  // The text is 38 characters long: 32 digits, four dashes and two braces. With the terminator it
  // takes 39 bytes.
  char narrow[48];
  // Data4 is printed in byte order, as ovsGuidFromString reads it, so a GUID survives the trip
  // through both functions. Letters come out in upper case.
  std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0],
                guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
                guid->Data4[6], guid->Data4[7]);
  *text = WideCopy(narrow);
  return *text ? S_OK : E_OUTOFMEMORY;
}

// Counterpart of the CoTaskMemAlloc in WideCopy; texts from the two string functions are released
// here.
OVS_EXPORT void STDAPICALLTYPE ovsFree(void* block) {
  ++OvsProbe().utilityCalls;
  CoTaskMemFree(block);
}

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Attached(true);
  if (reason == DLL_PROCESS_DETACH) Attached(false);
  return TRUE;
}
#endif

}  // extern "C"

#if !defined(_WIN32)
__attribute__((constructor)) static void AttachUtilities() { Attached(true); }
__attribute__((destructor)) static void DetachUtilities() { Attached(false); }
#endif
