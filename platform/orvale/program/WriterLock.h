// The lock that every orvale which writes a live system holds from its
// first read of the store to its commit: imports, restores and the
// system commands. The module reads every board of the destination when it
// opens it and writes every one back when it saves, so a writer that
// committed in between would be undone; with this lock each writer reads
// what the one before it wrote, and no committed change is undone by a
// writer that did not see it.
//
// It is the store's own lock ("<store>.lock"), held for the whole process
// (the store library's StoreHold), so that the module's open in this
// process changes the store under it while every other process waits.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "ovs/StoreHold.h"

namespace orvale {

class WriterLock {
 public:
  // Waits for the lock (up to kTimeoutMs), saying on `notes` (standard
  // error) what it waits for once the wait passes a second. Throws a Failure when the wait runs
  // out or the lock file cannot be had.
  WriterLock(const std::string& storePath, std::ostream& notes);

  static constexpr unsigned long kTimeoutMs = 60000;

 private:
  std::unique_ptr<ovs::StoreHold> hold_;
};

}  // namespace orvale
