// The one owner of a POSIX file descriptor in this library: closed when
// the owner goes unless it was closed (and its result checked) before.
#pragma once

#include <unistd.h>

#include <utility>

namespace hostkit {

class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.descriptor_, -1));
    return *this;
  }

  int Get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  void Reset(int descriptor) {
    Close();
    descriptor_ = descriptor;
  }
  // close(2)'s result; 0 when there was nothing to close.
  int Close() {
    if (descriptor_ < 0) return 0;
    return ::close(std::exchange(descriptor_, -1));
  }

 private:
  int descriptor_;
};

}  // namespace hostkit
