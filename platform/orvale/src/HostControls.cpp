/*
 * Counts the calls to each host method and makes chosen ones fail. FailCall arms a failure for a
 * later occurrence; Enter, run by the stream methods before their work, counts the call and
 * returns the status that is due, if there is one. Counts and armed failures share one mutex,
 * while the number of live objects is a separate atomic.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "CallGate.h"

namespace orvale {

namespace {

constexpr size_t kCalls = static_cast<size_t>(HostCall::kCount);

struct Failure {
  HostCall call;
  unsigned long remaining;
  HRESULT status;
};

struct Controls {
  std::mutex mutex;
  unsigned long calls[kCalls] = {};
  std::vector<Failure> failures;
};

Controls& TheControls() {
  static Controls controls;
  return controls;
}

std::atomic<long> liveObjects{0};

}  // namespace

void FailCall(HostCall call, unsigned long occurrence, HRESULT status) {
  // An occurrence of 0 would wrap round at the first decrement in Enter and not come due.
  if (occurrence == 0 || call == HostCall::kCount) return;
  Controls& controls = TheControls();
  std::lock_guard<std::mutex> lock(controls.mutex);
  controls.failures.push_back(Failure{call, occurrence, status});
}

void ClearFailures() {
  Controls& controls = TheControls();
  std::lock_guard<std::mutex> lock(controls.mutex);
  controls.failures.clear();
}

unsigned long Calls(HostCall call) {
  if (call == HostCall::kCount) return 0;
  Controls& controls = TheControls();
  std::lock_guard<std::mutex> lock(controls.mutex);
  return controls.calls[static_cast<size_t>(call)];
}

void ClearCalls() {
  Controls& controls = TheControls();
  std::lock_guard<std::mutex> lock(controls.mutex);
  for (unsigned long& calls : controls.calls) calls = 0;
}

long LiveObjects() { return liveObjects.load(); }

namespace detail {

// The call must be a real one, since kCount would index past the end of the counts.
std::optional<HRESULT> Enter(HostCall call) {
  Controls& controls = TheControls();
  std::lock_guard<std::mutex> lock(controls.mutex);
  ++controls.calls[static_cast<size_t>(call)];
  std::optional<HRESULT> answer;
  for (auto it = controls.failures.begin(); it != controls.failures.end();) {
    // Occurrences count from the arming, not from the total: armed with 2, a failure goes to 1 on
    // the next such call and fires on the one after. Other calls leave it alone, because && stops
    // first.
    if (it->call == call && --it->remaining == 0) {
      // The first failure armed for this occurrence answers; every armed
      // failure counts the call.
      if (!answer) answer = it->status;
      it = controls.failures.erase(it);
    } else {
      ++it;
    }
  }
  return answer;
}

void CountObject(long delta) { liveObjects += delta; }

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace detail

}  // namespace orvale
