// An armable failure for allocators of the stand-ins: fails the nth attempt
// from arming on, or every attempt from the nth on. Safe across threads.
#pragma once

#include <atomic>

namespace ksplatform {

class FailureSwitch {
 public:
  // nth = 1 fails the next attempt; 0 disarms.
  void Arm(unsigned long nth, bool persistent) {
    persistent_.store(persistent);
    countdown_.store(nth);
  }

  // Counts one attempt; true when it is to fail.
  bool ShouldFail() {
    unsigned long left = countdown_.load();
    while (left != 0) {
      if (left == 1) {
        if (persistent_.load()) return true;
        if (countdown_.compare_exchange_weak(left, 0)) return true;
      } else if (countdown_.compare_exchange_weak(left, left - 1)) {
        return false;
      }
    }
    return false;
  }

 private:
  std::atomic<unsigned long> countdown_{0};
  std::atomic<bool> persistent_{false};
};

}  // namespace ksplatform
