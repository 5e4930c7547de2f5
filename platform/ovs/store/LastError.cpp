/*
 * Keeps one message for the whole process, shared by all threads; each access takes the mutex, and
 * readers get a copy that later changes cannot touch.
 */
#include "LastError.h"

#include <mutex>

#include "ovs/NamedStores.h"

namespace ovs {

namespace {

std::mutex& Guard() {
  static std::mutex mutex;
  return mutex;
}

std::string& Message() {
  static std::string message;
  return message;
}

}  // namespace

void SetLastErrorMessage(const std::string& message) {
  std::lock_guard<std::mutex> lock(Guard());
  Message() = message;
}

void ClearLastErrorMessage() { SetLastErrorMessage(std::string()); }

std::string LastErrorMessage() {
  std::lock_guard<std::mutex> lock(Guard());
  return Message();
}

}  // namespace ovs
