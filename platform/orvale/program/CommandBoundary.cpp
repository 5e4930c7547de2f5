/*
 * Runs a command's steps and turns a failure or standard exception they throw into a message, an
 * optional JSON document and an exit status. RunCommand catches from the most specific type to the
 * most general and hands each to one local report step, which writes the message before the
 * document. WriteFailureDocument makes the document for commands that bring none.
 */
#include "CommandBoundary.h"

#include <nlohmann/json.hpp>

#include <new>
#include <ostream>

#include "StatusText.h"

namespace orvale {

void WriteFailureDocument(std::ostream& out, const std::string& format,
                          const hostkit::Failure& failure) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["format"] = format;
  document["version"] = 1;
  document["status"] = {{"name", StatusName(failure.Status())},
                        {"value", StatusValue(failure.Status())}};
  document["message"] = failure.Message() ? *failure.Message() : failure.Text();
  out << document.dump(2) << "\n";
}

int RunCommand(const CommandRun& run, Console& console, const std::function<int()>& steps) {
  const auto report = [&](const hostkit::Failure& failure, int status = kExitFailure) {
    if (failure.Message()) console.err << *failure.Message() << "\n";
    console.err << "orvale: " << run.what << (status == kExitUsage ? ": " : " failed: ")
                << failure.Text() << "\n";
    if (run.json) {
      // An exception here would escape from inside a catch handler, past the handlers beside it,
      // and the exit status would be lost.
      try {
        if (run.documentFailure)
          run.documentFailure(failure);
        else
          WriteFailureDocument(console.out, run.format, failure);
      } catch (...) {
        // The message above said it all.
      }
    }
    return status;
  };
  try {
    return steps();
  } catch (const UsageError& failure) {
    // UsageError derives from Failure, so its handler must stand first to end with status 2.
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
