/*
 * Answers questions about the running process and changes its environment through POSIX calls and
 * the /proc link to its executable.
 */
#include <unistd.h>

#include <cstdlib>

#include "hostkit/Process.h"

namespace hostkit {

std::string ProgramFolder() {
  char path[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  // Readlink writes no terminating zero, so the length bounds the string.
  const std::string full(path, static_cast<size_t>(length));
  const size_t cut = full.find_last_of('/');
  // Keeps the slash: /opt/x/tool gives /opt/x/.
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

void SetSetting(const std::string& name, const char* value) {
  if (value)
    ::setenv(name.c_str(), value, 1);
  else
    ::unsetenv(name.c_str());
}

std::vector<std::string> TemporaryFolderSettings() { return {"TMPDIR"}; }

bool OnATerminal() { return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO); }

void UseUtf8Console() {}

}  // namespace hostkit
