// A folder for this process only, made anew in the system's temporary
// folder (natively $TMPDIR, else /tmp, mode 0700; on Windows the folder
// GetTempPathA names), and removed with everything in it when the object
// goes, or by the signal handler of Leftovers.h. While the process lives it
// holds a lock file inside, so that a later run can tell the folders of dead
// runs (RemoveDeadPrivateFolders) from those of live ones.
#pragma once

#include <string>

namespace hostkit {

class PrivateFolder {
 public:
  // "<prefix>XXXXXX" with a random tail. Throws a Failure when no folder
  // can be made.
  explicit PrivateFolder(const std::string& prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // With its trailing separator.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
#if defined(_WIN32)
  void* marker_ = nullptr;  // the lock file, open without sharing
#else
  int marker_ = -1;  // the lock file, locked
#endif
};

// The system's temporary folder with its trailing separator.
std::string TemporaryFolder();

// Removes the private folders of this prefix that dead runs of this user
// left in the temporary folder.
void RemoveDeadPrivateFolders(const std::string& prefix);
// The same in `base` (a temporary folder, with its trailing separator), for
// a thread of its own: it reads no setting.
void RemoveDeadPrivateFolders(const std::string& prefix, const std::string& base);

}  // namespace hostkit
