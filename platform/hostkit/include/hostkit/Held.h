// The host side's holder of one reference to a counted object: released
// when the holder goes; put() releases what it held before handing out its
// address for an out pointer; Attach takes over a reference the caller
// owns, Detach hands it back.
#pragma once

#include <utility>

namespace hostkit {

template <typename T>
class Held {
 public:
  Held() = default;
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held(Held&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }

  // Takes over the caller's reference (does not AddRef).
  static Held Attach(T* object) {
    Held held;
    held.object_ = object;
    return held;
  }
  // Hands the reference back to the caller.
  [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T** put() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace hostkit
