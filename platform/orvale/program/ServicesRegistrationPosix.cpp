// The services made findable natively: a view of the machine's registry
// file of orvale's own, for root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ServicesRegistration.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

namespace orvale {

namespace {

constexpr char kSetting[] = "KSPOSIX_HKLM_FILE";
constexpr char kMachineFile[] = "/etc/ksposix/HKEY_LOCAL_MACHINE.reg";

// A setting that is present but empty counts as unset and gives the default file.
std::string MachineFile() {
  const char* setting = std::getenv(kSetting);
  return setting && *setting ? setting : kMachineFile;
}

// The text of the machine's registry file when the layer would read it (a
// regular file owned by root, writable by no one else); empty otherwise.
std::string TrustedMachineText() {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOCTTY from taking a terminal as the
  // controlling one.
  const int fd = ::open(MachineFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string();
  struct stat info;
  std::string text;
  // The checks look at the open descriptor, not the path, so they hold for the very file that is
  // read.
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

}  // namespace

// Puts the environment back as Ensure found it; a variable that was unset is removed, not left
// empty.
ServicesRegistration::~ServicesRegistration() {
  if (!pointed_) return;
  if (hadSetting_)
    ::setenv(kSetting, previousSetting_.c_str(), 1);
  else
    ::unsetenv(kSetting);
}

void ServicesRegistration::Ensure(const std::string& folder, Workspace& workspace) {
  // A second call returns at once, so the saved setting is never overwritten with orvale's own
  // path.
  if (pointed_ || HoldsServices(RegisteredFolder())) return;
  if (::geteuid() != 0)
    hostkit::Fail(hostkit::kFileNotFound,
                  "the configuration services are not registered: " + ValueName() + " in " +
                      MachineFile() +
                      " (owned by root, writable by no one else) names no folder "
                      "with ovs.dll; install orvale's package, or have root add [" +
                      kKey + "] " + Quoted(kValue) + "=" + Quoted(folder) + " to that file");
  // Read before the variable is changed, as MachineFile() follows that variable.
  std::string text = TrustedMachineText();
  // Without the newline the section header would run on from an unfinished last line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string("[") + kKey + "]\n" + Quoted(kValue) + "=" + Quoted(folder) + "\n";
  const std::string path = workspace.NewFile("HKEY_LOCAL_MACHINE.reg");
  hostkit::WriteNewPrivateFile(path, text, /*ownerOnly=*/true);
  const char* previous = std::getenv(kSetting);
  hadSetting_ = previous != nullptr;
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  previousSetting_ = previous ? previous : "";
  ::setenv(kSetting, path.c_str(), 1);
  // Set last, so that a Failure on the way leaves the destructor nothing to undo.
  pointed_ = true;
}

}  // namespace orvale
