/*
 * Takes the store's hold into hold_ or throws, so a constructed WriterLock is a held one.
 */
#include "WriterLock.h"

#include <ostream>

#include "hostkit/Failure.h"
#include "ovs/NamedStores.h"

namespace orvale {

WriterLock::WriterLock(const std::string& storePath, std::ostream& notes) {
  const HRESULT status = ovs::StoreHold::Take(
      storePath, kTimeoutMs,
      [&]() {
        notes << "Waiting for another orvale that is changing " << storePath << " ...\n"
              << std::flush;
      },
      &hold_);
  if (FAILED(status)) {
    // The library's own message is preferred; the path is named when it left none.
    const std::string message = ovs::LastErrorMessage();
    hostkit::Fail(status, message.empty() ? storePath + ": the store cannot be locked" : message);
  }
}

}  // namespace orvale
