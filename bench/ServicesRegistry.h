// Points the module at the configuration services, as the host's
// installation does: HKLM\Software\Kestrune\Orvale, value
// SelfRegisteredOvsPath = the services' folder. Natively the POSIX layer's
// machine-wide registry file is a private file of the benchmark
// ($KSPOSIX_HKLM_FILE, mode 0600), removed again when the object goes.
#pragma once

#include <string>

namespace ks::bench {

class ServicesRegistry {
 public:
  // `folder` with its trailing separator.
  explicit ServicesRegistry(const std::string& folder);
  ~ServicesRegistry();
  ServicesRegistry(const ServicesRegistry&) = delete;
  ServicesRegistry& operator=(const ServicesRegistry&) = delete;

 private:
  std::string path_;
};

}  // namespace ks::bench
