// The module's holder of interface references.
//
// Every reference the module keeps lives in an InterfaceHolder, so that an
// exception passing through can never leak one. The holder owns exactly one
// reference to what it holds (or holds null).
#pragma once

#include <windows.h>

#include <utility>

template <typename I>
class InterfaceHolder {
 public:
  InterfaceHolder() noexcept = default;
  InterfaceHolder(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // AddRefs what the other holds.
  InterfaceHolder(const InterfaceHolder& other) noexcept : p(other.p) {
    if (p) p->AddRef();
  }
  InterfaceHolder(InterfaceHolder&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  InterfaceHolder& operator=(const InterfaceHolder& other) noexcept {
    Set(other.p);
    return *this;
  }
  InterfaceHolder& operator=(InterfaceHolder&& other) noexcept {
    if (this != &other) {
      ReleaseAndClear();
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }
  ~InterfaceHolder() { ReleaseAndClear(); }

  // Takes over a reference the caller owns (does not AddRef).
  static InterfaceHolder Attach(I* raw) noexcept {
    InterfaceHolder holder;
    holder.p = raw;
    return holder;
  }
  // Holds `raw` with a reference of its own (AddRefs it).
  void Set(I* raw) noexcept {
    if (raw) raw->AddRef();
    ReleaseAndClear();
    p = raw;
  }

  // Releases the held reference, if any, then holds null.
  void ReleaseAndClear() noexcept {
    if (I* old = std::exchange(p, nullptr)) old->Release();
  }

  // Holds the result of asking `source` for `iid`; null when the source is
  // null or refuses.
  void QueryFrom(REFIID iid, IUnknown* source) noexcept {
    ReleaseAndClear();
    if (!source) return;
    void* answer = nullptr;
    if (FAILED(source->QueryInterface(iid, &answer))) answer = nullptr;
    p = static_cast<I*>(answer);
  }

  // Releases what is held and answers the slot, for out parameters that a
  // callee fills with a reference the holder then owns.
  I** put() noexcept {
    ReleaseAndClear();
    return &p;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  // Gives the reference to the caller; the holder is null afterwards.
  [[nodiscard]] I* Detach() noexcept { return std::exchange(p, nullptr); }

  I* get() const noexcept { return p; }
  I* operator->() const noexcept { return p; }
  explicit operator bool() const noexcept { return p != nullptr; }

  // The interface pointer, or null. Public as the one field of the holder.
  I* p = nullptr;
};

// Asks `object` for `iid` and answers the pointer with one reference for the
// caller. A null object throws E_FAIL; a refusal throws the query's status.
void* QueryOrThrow(IUnknown* object, REFIID iid);

template <typename Q>
InterfaceHolder<Q> QueryHolderOrThrow(IUnknown* object, REFIID iid) {
  return InterfaceHolder<Q>::Attach(static_cast<Q*>(QueryOrThrow(object, iid)));
}

// True when `a` and `b` are the same object: equal pointers (both null
// included), or equal IUnknown answers. Never throws; a failed query counts
// as different objects.
bool SameObject(IUnknown* a, IUnknown* b) noexcept;

template <typename I>
bool SameObject(const InterfaceHolder<I>& holder, IUnknown* other) noexcept {
  return SameObject(static_cast<IUnknown*>(holder.p), other);
}
