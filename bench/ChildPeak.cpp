/*
 * Measures a case's peak memory by running this executable again through the shell; the child
 * prints a "peak" line, which the parent reads from the pipe.
 */
#include "ChildPeak.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ks::bench {
namespace {

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  // A quote inside the word closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

double ChildPeakBytes(const std::vector<std::string>& arguments) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 0;
  self[length] = '\0';
  std::string command = Quoted(self);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return 0;
  char line[256];
  double peak = 0;
  // Other output of the child is skipped, and the last "peak " line wins.
  while (std::fgets(line, sizeof line, child)) {
    if (std::strncmp(line, "peak ", 5) == 0) peak = std::strtod(line + 5, nullptr);
  }
  // A peak from a child that exited with an error is discarded.
  return pclose(child) == 0 ? peak : 0;
}

void ReportOwnPeak() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) std::exit(1);
  char line[256];
  unsigned long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %lu kB", &kib) == 1) break;
  std::fclose(status);
  std::printf("peak %.0f\n", static_cast<double>(kib) * 1024.0);
  std::fflush(stdout);
}

}  // namespace ks::bench
