/*
 * Answers questions about the running process and changes its environment and console through
 * Windows and C run-time calls.
 */
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "hostkit/Process.h"

namespace hostkit {

std::string ProgramFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  // A path that does not fit is cut and reported at the full buffer size, so that length counts as
  // failure.
  if (length == 0 || length >= sizeof path - 1) return std::string();
  const std::string full(path, length);
  const size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

void SetSetting(const std::string& name, const char* value) {
  // The system's calls (GetTempPathA) read one copy, the C run-time another.
  SetEnvironmentVariableA(name.c_str(), value);
  // An empty value removes the variable from the run-time's copy, as null does in the call above.
  _putenv_s(name.c_str(), value ? value : "");
}

std::vector<std::string> TemporaryFolderSettings() { return {"TMP", "TEMP"}; }

bool OnATerminal() { return _isatty(_fileno(stdin)) && _isatty(_fileno(stderr)); }

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace hostkit
