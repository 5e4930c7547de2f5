// A hold of a store file's lock for the whole process: a host that reads a
// live system, has the module change it and commits holds the store's lock
// ("<store>.lock") from its first read to the commit, so that no writer of
// another process commits in between and is undone by a module that writes
// back every board it read. While the hold lasts, every open of that store
// in this process changes it under the hold (their own lock is the hold's);
// other processes wait for it as they wait for any open's lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

#include "ovs/StoreExport.h"

namespace ovs {

class OVSSTORE_API StoreHold {
 public:
  // Takes the lock of the store file `storePath`, waiting up to `timeoutMs`
  // for another holder; `stillWaiting` is called once when the wait passes
  // a second. S_OK, kStoreLocked when the wait ran out, or the failure of
  // the lock file; LastErrorMessage() says why.
  static HRESULT Take(const std::string& storePath, unsigned long timeoutMs,
                      const std::function<void()>& stillWaiting, std::unique_ptr<StoreHold>* out);
  ~StoreHold();
  StoreHold(const StoreHold&) = delete;
  StoreHold& operator=(const StoreHold&) = delete;

 private:
  explicit StoreHold(std::string path);
  std::string path_;
};

}  // namespace ovs
