// What this process made that must not outlive it: temporary files being
// written and private folders. A normal end removes them through their
// owners; when the process is ended by SIGTERM, SIGINT or SIGHUP (on Windows
// Ctrl-C, Ctrl-Break or closing the console), the handler that
// RemoveLeftoversOnSignals installs removes them first and then ends the
// process with 128 + the signal's number (130 for Ctrl-C), as an error
// would end it.
#pragma once

#include <string>

namespace hostkit {

class Leftovers {
 public:
  static void AddFile(const std::string& path);
  static void AddFolder(const std::string& path);
  static void Forget(const std::string& path);
  // Removes everything still registered (a folder with all it holds).
  static void RemoveAll();
};

// Once, from a program's main(), before any other thread starts.
void RemoveLeftoversOnSignals();

}  // namespace hostkit
