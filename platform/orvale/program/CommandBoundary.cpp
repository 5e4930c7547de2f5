#include "CommandBoundary.h"

#include <new>
#include <ostream>

namespace orvale {

int RunCommand(const char* what, Console& console, const std::function<int()>& steps,
               const std::function<void(const hostkit::Failure&)>& documentFailure) {
  const auto report = [&](const hostkit::Failure& failure, int status = kExitFailure) {
    if (failure.Message()) console.err << *failure.Message() << "\n";
    console.err << "orvale: " << what << " failed: " << failure.Text() << "\n";
    if (documentFailure) {
      try {
        documentFailure(failure);
      } catch (...) {
        // The message above said it all.
      }
    }
    return status;
  };
  try {
    return steps();
  } catch (const UsageError& failure) {
    return report(failure, kExitUsage);
  } catch (const hostkit::Failure& failure) {
    return report(failure);
  } catch (const std::bad_alloc&) {
    return report(hostkit::Failure(E_OUTOFMEMORY, "out of memory"));
  } catch (const std::exception& error) {
    return report(hostkit::Failure(E_FAIL, error.what()));
  }
}

}  // namespace orvale
