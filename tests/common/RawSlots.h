// Calling an interface's table slots by number, as a C client of the
// binary contract would, in the build's calling convention; and the slot
// forms that many interfaces share.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ks::testing::raw {

// Slot `slot` of an interface pointer's table.
template <typename Fn>
Fn Slot(const void* interfacePointer, int slot) {
  void* const* table = *static_cast<void* const* const*>(interfacePointer);
  return reinterpret_cast<Fn>(table[slot]);
}

typedef HRESULT(STDMETHODCALLTYPE* Query)(void*, REFIID, void**);
typedef ULONG(STDMETHODCALLTYPE* Count)(void*);
typedef HRESULT(STDMETHODCALLTYPE* NoArgs)(void*);
// The trailing operation of every completed class.
typedef HRESULT(STDMETHODCALLTYPE* Trailing)(void*, int32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* GetInt)(void*, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* SetInt)(void*, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* GetText)(void*, BSTR*);
typedef HRESULT(STDMETHODCALLTYPE* GetGuid)(void*, GUID*);
typedef HRESULT(STDMETHODCALLTYPE* SetGuid)(void*, GUID);
typedef HRESULT(STDMETHODCALLTYPE* TwoInts)(void*, int32_t, int32_t);

}  // namespace ks::testing::raw
