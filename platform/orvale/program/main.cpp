// orvale: the host program. main() hands its arguments and the standard
// streams to RunOrvale.
#include <iostream>
#include <string>
#include <vector>

#include "Orvale.h"
#include "hostkit/Leftovers.h"
#include "hostkit/Process.h"

int main(int argc, char** argv) {
  // Texts are written in UTF-8.
  hostkit::UseUtf8Console();
  const bool interactive = hostkit::OnATerminal();
  // The standard streams buffer their own output: otherwise, on a console
  // or the null device, Windows writes every piece of a line on its own.
  // Questions go to the error stream and answers come from the input, both
  // of which are tied to the output and flush it first.
  std::ios::sync_with_stdio(false);
  // SIGTERM, SIGINT and SIGHUP (Ctrl-C on Windows) end orvale as an error
  // does: what it was writing and its workspace are removed first.
  hostkit::RemoveLeftoversOnSignals();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  orvale::Console console{std::cout, std::cerr, std::cin, interactive};
  const int status = orvale::RunOrvale(arguments, console);
  std::cout.flush();
  return status;
}
