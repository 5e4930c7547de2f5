/*
 * Keeps a store to one changer at a time, through a lock file and a process-wide map of held
 * stores. StoreHold::Take locks the file and moves that lock into the map, where it stays until
 * the StoreHold is destroyed. A StoreLock acquired meanwhile for the same path finds the entry and
 * borrows the hold.
 */
#include "StoreLock.h"

#include <map>
#include <mutex>

#include "LastError.h"
#include "hostkit/Failure.h"
#include "ovs/StoreHold.h"

namespace ovs {

namespace {

// The stores this process holds, each with the lock that holds it.
std::mutex& HoldsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, std::unique_ptr<StoreLock>>& Holds() {
  static std::map<std::string, std::unique_ptr<StoreLock>> holds;
  return holds;
}

}  // namespace

StoreLock::StoreLock(const std::string& storePath)
    : store_(storePath), lock_(storePath + ".lock") {}

bool StoreLock::ProcessHolds(const std::string& storePath) {
  std::lock_guard<std::mutex> guard(HoldsMutex());
  // Matches the exact path text; another spelling of the same file is not found.
  return Holds().count(storePath) != 0;
}

HRESULT StoreLock::Acquire(unsigned long timeoutMs, std::string* problem,
                           const std::function<void()>& stillWaiting) {
  // Acquires do not nest: one Release undoes any number of them.
  if (held_) return S_OK;
  if (ProcessHolds(store_)) {
    held_ = true;
    return S_OK;
  }
  try {
    lock_.Acquire(timeoutMs,
                  store_ + ": the store is being changed by another open (waited " +
                      std::to_string(timeoutMs) + " ms for its lock)",
                  stillWaiting);
    held_ = true;
    return S_OK;
  } catch (const hostkit::Failure& failure) {
    *problem = failure.Text();
    return failure.Status();
  }
}

void StoreLock::Release() {
  lock_.Release();
  held_ = false;
}

HRESULT StoreHold::Take(const std::string& storePath, unsigned long timeoutMs,
                        const std::function<void()>& stillWaiting,
                        std::unique_ptr<StoreHold>* out) {
  ClearLastErrorMessage();
  // Must come before Acquire, which answers S_OK for a held store without locking the file.
  if (StoreLock::ProcessHolds(storePath)) {
    SetLastErrorMessage(storePath + ": this process holds the store already");
    return E_INVALIDARG;
  }
  auto lock = std::make_unique<StoreLock>(storePath);
  std::string problem;
  const HRESULT status = lock->Acquire(timeoutMs, &problem, stillWaiting);
  if (FAILED(status)) {
    SetLastErrorMessage(problem);
    return status;
  }
  {
    // The guard ends before `out` is reset: an earlier StoreHold in `out` takes this same mutex in
    // its destructor and would deadlock.
    std::lock_guard<std::mutex> guard(HoldsMutex());
    Holds()[storePath] = std::move(lock);
  }
  out->reset(new StoreHold(storePath));
  return S_OK;
}

StoreHold::StoreHold(std::string path) : path_(std::move(path)) {}

StoreHold::~StoreHold() {
  std::lock_guard<std::mutex> guard(HoldsMutex());
  Holds().erase(path_);
}

}  // namespace ovs
