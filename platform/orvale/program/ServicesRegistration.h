// Makes sure that the module finds the host's configuration services
// (ovs.dll, ovsutils.dll), which it loads from the folder that the
// machine's registry names: HKLM\Software\Kestrune\Orvale, value
// "SelfRegisteredOvsPath". An installed orvale finds them registered by its
// package or installer.
//
// When the machine's registry already names a folder that holds ovs.dll,
// nothing is done. Otherwise:
// - natively, the registry is the POSIX layer's file ($KSPOSIX_HKLM_FILE,
//   else /etc/ksposix/HKEY_LOCAL_MACHINE.reg), which the layer trusts only
//   when root owns it and no one else may write it. orvale run by root
//   writes its own view of it for its own process only: a copy of the
//   machine's file with the value added, in its workspace (the file 0600),
//   and points $KSPOSIX_HKLM_FILE at it until the object goes; the
//   machine's policy values come along unchanged, and nothing outside the
//   workspace is written. For any other user such a copy would be the
//   user's own and not be trusted, so orvale says what to install instead.
// - on Windows, the module reads HKEY_LOCAL_MACHINE only, so orvale
//   registers its services there, as an installer would (it stays); this
//   needs the right to write HKLM, and without it orvale fails with a
//   message that says so.
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

class Workspace;

class ServicesRegistration {
 public:
  ServicesRegistration() = default;
  ~ServicesRegistration();
  ServicesRegistration(const ServicesRegistration&) = delete;
  ServicesRegistration& operator=(const ServicesRegistration&) = delete;

  // `folder`: the services' folder with its trailing separator. Throws a
  // Failure that says what is missing.
  void Ensure(const std::string& folder, Workspace& workspace);

  // The folder the machine's registry names now ("" for none). Throws for
  // a registry that cannot be read.
  static std::string RegisteredFolder();

 private:
  static constexpr char kKey[] = "Software\\Kestrune\\Orvale";
  static constexpr char kValue[] = "SelfRegisteredOvsPath";
  // Whether `folder` holds ovs.dll.
  static bool HoldsServices(const std::string& folder);
  // "HKEY_LOCAL_MACHINE\Software\Kestrune\Orvale SelfRegisteredOvsPath".
  static std::string ValueName();

  // Natively: the setting of the machine's registry file that orvale
  // pointed at its own view, and what it was before.
  bool pointed_ = false;
  bool hadSetting_ = false;
  std::string previousSetting_;
};

}  // namespace orvale
