#include "ServicesRegistration.h"

#include <cerrno>
#include <cstdlib>

#include "StatusText.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvale {

namespace {

constexpr char kKey[] = "Software\\Kestrune\\Orvale";
constexpr char kValue[] = "SelfRegisteredOvsPath";

bool HoldsServices(const std::string& folder) {
  return !folder.empty() && hostkit::PathExists(folder + "ovs.dll");
}

std::string ValueName() { return std::string("HKEY_LOCAL_MACHINE\\") + kKey + " " + kValue; }

#if !defined(_WIN32)

constexpr char kSetting[] = "KSPOSIX_HKLM_FILE";
constexpr char kMachineFile[] = "/etc/ksposix/HKEY_LOCAL_MACHINE.reg";

std::string MachineFile() {
  const char* setting = std::getenv(kSetting);
  return setting && *setting ? setting : kMachineFile;
}

// The text of the machine's registry file when the layer would read it (a
// regular file owned by root, writable by no one else); empty otherwise.
std::string TrustedMachineText() {
  const int fd = ::open(MachineFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string();
  struct stat info;
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
      (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    char block[4096];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(block, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

#endif

}  // namespace

std::string ServicesRegistration::RegisteredFolder() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
  // An unreadable machine-wide file is no registry at all to the module.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_ACCESS_DENIED) return std::string();
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot read " + ValueName() + ": " +
                      StatusInWords(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  status = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_SZ))
    return std::string();
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot read " + ValueName() + ": " +
                      StatusInWords(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
  return buffer;
}

#if defined(_WIN32)

ServicesRegistration::~ServicesRegistration() = default;

void ServicesRegistration::Ensure(const std::string& folder, Workspace&) {
  if (HoldsServices(RegisteredFolder())) return;
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot register the configuration services (" + ValueName() + " = " + folder +
                      "): Windows error " + std::to_string(status) +
                      "; install orvale, or run it once as an administrator");
}

#else

ServicesRegistration::~ServicesRegistration() {
  if (!pointed_) return;
  if (hadSetting_)
    ::setenv(kSetting, previousSetting_.c_str(), 1);
  else
    ::unsetenv(kSetting);
}

void ServicesRegistration::Ensure(const std::string& folder, Workspace& workspace) {
  if (pointed_ || HoldsServices(RegisteredFolder())) return;
  if (::geteuid() != 0)
    hostkit::Fail(hostkit::kFileNotFound,
                  "the configuration services are not registered: " + ValueName() + " in " +
                      MachineFile() + " (owned by root, writable by no one else) names no folder "
                      "with ovs.dll; install orvale's package, or have root add [" + kKey + "] " +
                      Quoted(kValue) + "=" + Quoted(folder) + " to that file");
  std::string text = TrustedMachineText();
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string("[") + kKey + "]\n" + Quoted(kValue) + "=" + Quoted(folder) + "\n";
  const std::string path = workspace.NewFolder("registry") + "HKEY_LOCAL_MACHINE.reg";
  hostkit::WriteOptions privately;
  privately.ownerOnly = true;
  hostkit::WriteFileAtomically(path, text, privately);
  const char* previous = std::getenv(kSetting);
  hadSetting_ = previous != nullptr;
  previousSetting_ = previous ? previous : "";
  ::setenv(kSetting, path.c_str(), 1);
  pointed_ = true;
}

#endif

}  // namespace orvale
