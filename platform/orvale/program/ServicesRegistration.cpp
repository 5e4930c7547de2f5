#include "ServicesRegistration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ScratchFolder.h"
#include "StatusText.h"
#include "orvale/AtomicFile.h"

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
  return !folder.empty() && PathExists(folder + "ovs.dll");
}

#if !defined(_WIN32)

constexpr char kSetting[] = "KSPOSIX_HKLM_FILE";
constexpr char kMachineFile[] = "/etc/ksposix/HKEY_LOCAL_MACHINE.reg";

// The text of the machine's registry file when the layer would read it
// (a regular file owned by root or the user, writable by no one else);
// empty otherwise.
std::string TrustedMachineText() {
  const char* setting = std::getenv(kSetting);
  const std::string path = setting && *setting ? setting : kMachineFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  struct stat info;
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      (info.st_uid == 0 || info.st_uid == ::geteuid()) &&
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

ServicesRegistration::ServicesRegistration() = default;

HRESULT ServicesRegistration::RegisteredFolder(std::string* folder) {
  folder->clear();
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  // An unreadable machine-wide file is no registry at all to the module.
  if (status == ERROR_ACCESS_DENIED) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  status = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_SZ)) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
  *folder = buffer;
  return S_OK;
}

HRESULT ServicesRegistration::Registered(bool* holdsServices, std::string* error) {
  std::string folder;
  const HRESULT status = RegisteredFolder(&folder);
  if (FAILED(status)) {
    if (error)
      *error = std::string("cannot read HKEY_LOCAL_MACHINE\\") + kKey + " " + kValue + ": " + StatusInWords(status);
    return status;
  }
  *holdsServices = HoldsServices(folder);
  return S_OK;
}

#if defined(_WIN32)

ServicesRegistration::~ServicesRegistration() = default;

HRESULT ServicesRegistration::Ensure(const std::string& folder, std::string* error) {
  bool registered = false;
  const HRESULT read = Registered(&registered, error);
  if (FAILED(read)) return read;
  if (registered) return S_OK;
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    if (error)
      *error = std::string("cannot register the configuration services (HKEY_LOCAL_MACHINE\\") +
               kKey + " " + kValue + " = " + folder + "): Windows error " +
               std::to_string(status) + "; run orvale once as an administrator";
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  }
  return S_OK;
}

#else

ServicesRegistration::~ServicesRegistration() {
  if (pointed_) {
    if (hadSetting_)
      ::setenv(kSetting, previousSetting_.c_str(), 1);
    else
      ::unsetenv(kSetting);
  }
}

HRESULT ServicesRegistration::Ensure(const std::string& folder, std::string* error) {
  if (pointed_) return S_OK;
  bool registered = false;
  const HRESULT read = Registered(&registered, error);
  if (FAILED(read)) return read;
  if (registered) return S_OK;
  auto scratch = std::make_unique<ScratchFolder>();
  if (!scratch->Ready()) {
    if (error) *error = scratch->Error();
    return E_FAIL;
  }
  const std::string path = scratch->File("HKEY_LOCAL_MACHINE.reg");
  std::string text = TrustedMachineText();
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string("[") + kKey + "]\n" + Quoted(kValue) + "=" + Quoted(folder) + "\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t put = ::write(fd, text.data() + at, text.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) written = false;
    else at += static_cast<size_t>(put);
  }
  const int code = errno;
  if (fd >= 0) ::close(fd);
  if (!written) {
    if (error) *error = path + ": cannot write orvale's view of the registry: " + std::strerror(code);
    return E_FAIL;
  }
  const char* previous = std::getenv(kSetting);
  hadSetting_ = previous != nullptr;
  previousSetting_ = previous ? previous : "";
  ::setenv(kSetting, path.c_str(), 1);
  pointed_ = true;
  scratch_ = std::move(scratch);
  return S_OK;
}

#endif

}  // namespace orvale
