// orvale: the host program. main() hands its arguments and the standard
// streams to RunOrvale.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Orvale.h"
#include "hostkit/Leftovers.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Texts are written in UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  const bool interactive = _isatty(_fileno(stdin)) && _isatty(_fileno(stderr));
#else
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
#endif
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
