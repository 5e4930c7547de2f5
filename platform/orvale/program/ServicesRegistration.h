// Makes sure that the module finds the host's configuration services
// (ovs.dll, ovsutils.dll), which it loads from the folder that the
// machine's registry names: HKLM\Software\Kestrune\Orvale, value
// "SelfRegisteredOvsPath".
//
// When the machine's registry already names a folder that holds ovs.dll,
// nothing is done. Otherwise:
// - natively, the registry is the POSIX layer's file ($KSPOSIX_HKLM_FILE,
//   else /etc/ksposix/HKEY_LOCAL_MACHINE.reg). orvale writes its own view
//   of it for its own process only: a copy of the machine's file (when the
//   layer would trust it: owned by root or the user and writable by no one
//   else) with the value added, in a private folder (mode 0700, the file
//   0600), and points $KSPOSIX_HKLM_FILE at it until the object goes. The
//   machine's policy values come along unchanged, and nothing outside the
//   private folder is written.
// - on Windows, the module reads HKEY_LOCAL_MACHINE only, so orvale
//   registers its services there, as an installer would (it stays); this
//   needs the right to write HKLM, and without it orvale fails with a
//   message that says so.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace orvale {

class ScratchFolder;

class ServicesRegistration {
 public:
  ServicesRegistration();
  ~ServicesRegistration();
  ServicesRegistration(const ServicesRegistration&) = delete;
  ServicesRegistration& operator=(const ServicesRegistration&) = delete;

  // `folder`: the services' folder with its trailing separator.
  HRESULT Ensure(const std::string& folder, std::string* error);

  // The folder the machine's registry names now ("" for none); a failure
  // for a registry that cannot be read.
  static HRESULT RegisteredFolder(std::string* folder);

 private:
  // Whether the registry names a folder that holds ovs.dll.
  static HRESULT Registered(bool* holdsServices, std::string* error);

 public:
 private:
#if !defined(_WIN32)
  std::unique_ptr<ScratchFolder> scratch_;
  bool pointed_ = false;
  bool hadSetting_ = false;
  std::string previousSetting_;
#endif
};

}  // namespace orvale
