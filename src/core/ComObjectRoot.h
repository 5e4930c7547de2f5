// The root of every component object: the reference count and the thread
// model that changes it.
#pragma once

#include <windows.h>

#include <cassert>

class CKSComObjectRootBase {
 public:
  // Signed 32-bit reference count; 0 when the object is constructed.
  LONG refCount = 0;
};

// Atomic counting and no lock of the object's own.
struct CKSComMultiThreadModelNoCS {
  static ULONG Increment(LONG volatile* count) {
    return static_cast<ULONG>(InterlockedIncrement(count));
  }
  static ULONG Decrement(LONG volatile* count) {
    return static_cast<ULONG>(InterlockedDecrement(count));
  }
  // An atomic read of the count.
  static LONG Load(const LONG volatile* count) {
    return InterlockedCompareExchange(const_cast<LONG volatile*>(count), 0, 0);
  }
  // The empty lock placeholder: there is nothing to lock.
  struct NoLock {};
};

template <typename ThreadModel>
class CKSComObjectRootEx : public CKSComObjectRootBase {
 public:
  // The assertions read the count atomically: other threads change it.
  ULONG InternalAddRef() {
    assert(CurrentCount() != -1);
    return ThreadModel::Increment(&refCount);
  }
  ULONG InternalRelease() {
    assert(CurrentCount() > 0);
    return ThreadModel::Decrement(&refCount);
  }

 private:
  LONG CurrentCount() const { return ThreadModel::Load(&refCount); }

  [[maybe_unused]] typename ThreadModel::NoLock lock_;
};
