// One generic owner for handles that are not interface references: module
// blocks, system buffers, registry keys, files, searches, documents. `Close`
// is a function object that releases a valid value; `Invalid` names the
// value that holds nothing (null unless the handle kind says otherwise).
// Each kind's owner is declared once: the system's handles and the texts
// the system or a host allocated in Handles.h, the module allocator's block
// in ModuleMemory.h, the template reader's document in TemplateDocument.h,
// a temporary file in TemporaryFile.h.
#pragma once

#include <utility>

namespace ks::tvk {

// The invalid value of most handle kinds: a value-initialised T (null).
template <typename T>
struct NullHandle {
  static constexpr T value() noexcept { return T(); }
};

template <typename T, typename Close, typename InvalidValue = NullHandle<T>>
class UniqueAny {
  static T Invalid() noexcept { return InvalidValue::value(); }

 public:
  UniqueAny() noexcept = default;
  explicit UniqueAny(T value) noexcept : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueAny() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Invalid(); }

  // Closes what is held and takes `value`.
  void reset(T value = Invalid()) noexcept {
    T old = std::exchange(value_, value);
    if (old != Invalid()) Close()(old);
  }
  // Gives up ownership without closing.
  [[nodiscard]] T release() noexcept { return std::exchange(value_, Invalid()); }
  // Closes what is held and answers the slot, for functions that fill an
  // out parameter.
  T* put() noexcept {
    reset();
    return &value_;
  }

 private:
  T value_ = Invalid();
};

}  // namespace ks::tvk
