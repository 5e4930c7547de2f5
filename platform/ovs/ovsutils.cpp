// ovsutils.dll: the configuration services' text helpers. Every text they
// hand out is task memory that the caller frees with ovsFree.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "GuidText.h"
#include "host/ServicesEntryPoints.h"

#if defined(_WIN32)
#define OVS_EXPORT __declspec(dllexport)
#else
#define OVS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A task-memory wide copy of ASCII text, or null.
WCHAR* WideCopy(const std::string& text) {
  WCHAR* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  for (size_t i = 0; i <= text.size(); ++i) copy[i] = static_cast<WCHAR>(text.c_str()[i]);
  return copy;
}

// Hands `text` out through `out`: S_OK, or E_OUTOFMEMORY with null.
HRESULT HandOut(const std::string& text, WCHAR** out) {
  *out = WideCopy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

extern "C" {

// The decimal digits of `value`.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsU32ToString(unsigned value, WCHAR** text) {
  if (!text) return E_POINTER;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", value);
  return HandOut(digits, text);
}

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case);
// E_INVALIDARG, with `guid` untouched, for anything else.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGuidFromString(const WCHAR* text, GUID* guid) {
  if (!text || !guid) return E_POINTER;
  std::string narrow;
  for (const WCHAR* at = text; *at; ++at) {
    if (*at > 0x7F || narrow.size() > 64) return E_INVALIDARG;
    narrow += static_cast<char>(*at);
  }
  return ovs::GuidFromText(narrow, guid) ? S_OK : E_INVALIDARG;
}

// The braced upper-case form.
OVS_EXPORT HRESULT STDAPICALLTYPE ovsGuidToString(const GUID* guid, WCHAR** text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!guid) return E_POINTER;
  return HandOut(ovs::GuidToText(*guid), text);
}

// Frees a text of this library; null is ignored.
OVS_EXPORT void STDAPICALLTYPE ovsFree(void* block) { CoTaskMemFree(block); }

}  // extern "C"

static_assert(std::is_same_v<decltype(&ovsU32ToString), OvsU32ToStringFn>);
static_assert(std::is_same_v<decltype(&ovsGuidFromString), OvsGuidFromStringFn>);
static_assert(std::is_same_v<decltype(&ovsGuidToString), OvsGuidToStringFn>);
static_assert(std::is_same_v<decltype(&ovsFree), OvsFreeFn>);
