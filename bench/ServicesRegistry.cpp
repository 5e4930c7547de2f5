/*
 * Writes a registry file with one value, the services' folder, under a fresh temporary name and
 * points KSPOSIX_HKLM_FILE at it until the object goes.
 */
#include "ServicesRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ks::bench {

ServicesRegistry::ServicesRegistry(const std::string& folder) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ks-bench-hklm-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());  // mode 0600
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  path_ = name.data();
  std::string quoted = "\"";
  for (char c : folder) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  const std::string text =
      "REGEDIT4\n\n[Software\\Kestrune\\Orvale]\n\"SelfRegisteredOvsPath\"=" + quoted + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(1);
  close(fd);
  // Set last, once the file is whole and closed.
  setenv("KSPOSIX_HKLM_FILE", path_.c_str(), 1);
}

ServicesRegistry::~ServicesRegistry() {
  unlink(path_.c_str());
  unsetenv("KSPOSIX_HKLM_FILE");
}

}  // namespace ks::bench
