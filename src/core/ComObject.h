// Completion of a component class into a counted object, and its creation.
//
// A component class T derives from CKSComObjectRootEx<...> and from the
// interface(s) it implements, and provides
//   static const InterfaceMapEntry* GetInterfaceMap();
// CKSComObject<T> adds QueryInterface, AddRef, Release, the virtual
// destructor and one trailing operation, in that slot order after T's own.
// Objects live in the module's allocator and are made only by CreateObject;
// the module's own code makes them with MakeHeld, which holds the first
// reference, and gives them out with HandOut.
#pragma once

#include <windows.h>

#include <cassert>
#include <cstddef>
#include <new>

#include "support/ModuleMemory.h"
#include "support/Status.h"
#include "InterfaceHolder.h"
#include "InterfaceMap.h"

template <typename T>
class CKSComObject final : public T {
 public:
  CKSComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    return QueryThroughMap(static_cast<T*>(this), T::GetInterfaceMap(), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG count = this->InternalRelease();
    if (count == 0) delete this;
    return count;
  }

  // Runs before T's destructor: a Release made while tearing down cannot
  // bring the count to zero a second time.
  virtual ~CKSComObject() { this->refCount = 1; }

  // The trailing operation after the destructor; nothing calls it.
  virtual HRESULT STDMETHODCALLTYPE TrailingOperation(int32_t, int32_t) noexcept { return S_OK; }

  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return ks::tvk::ModuleAlloc(bytes);
  }
  static void operator delete(void* block, const std::nothrow_t&) noexcept {
    ks::tvk::ModuleFree(block);
  }
  static void operator delete(void* block) noexcept { ks::tvk::ModuleFree(block); }
  // Objects are made only through CreateObject.
  static void* operator new(size_t) = delete;
};

// Creates a CKSComObject<T> with reference count 0 in the module's
// allocator. E_OUTOFMEMORY and a null object when it cannot be allocated or
// its construction throws (what was constructed is undone). The caller
// takes the first reference with AddRef.
template <typename T>
HRESULT CreateObject(CKSComObject<T>** out) {
  assert(out != nullptr);
  HRESULT status = E_OUTOFMEMORY;
  CKSComObject<T>* object = nullptr;
  try {
    object = new (std::nothrow) CKSComObject<T>();
  } catch (...) {
    object = nullptr;
  }
  if (object) {
    status = S_OK;
    assert(object->refCount == 0);
  }
  *out = object;
  return status;
}

// Creates a CKSComObject<T> (CreateObject) and holds its first reference.
// Throws the creation's status (E_OUTOFMEMORY) when it cannot be made.
template <typename T>
InterfaceHolder<CKSComObject<T>> MakeHeld() {
  CKSComObject<T>* made = nullptr;
  const HRESULT status = CreateObject<T>(&made);
  if (FAILED(status) || !made) ks::tvk::ThrowStatus(FAILED(status) ? status : E_OUTOFMEMORY);
  made->AddRef();
  return InterfaceHolder<CKSComObject<T>>::Attach(made);
}

// The held object's interface `iid` for a caller's out pointer, with a
// reference of the caller's own (the holder keeps its one): what the
// object's QueryInterface answers, null if it refuses.
template <typename Q, typename T>
Q* HandOut(const InterfaceHolder<CKSComObject<T>>& object, REFIID iid) noexcept {
  void* answer = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &answer))) answer = nullptr;
  return static_cast<Q*>(answer);
}
