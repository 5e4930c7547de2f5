// The private folder of one orvale command (hostkit's PrivateFolder, in the
// user's temporary folder): scratch copies of destinations, streams read as
// template files, the module's own temporary files, orvale's view of the
// machine's registry. Nobody else can see, block or race what is in it, and
// it goes with everything in it when the command ends, also by a signal.
// Making one first removes the folders that dead runs of the same user
// left.
#pragma once

#include <memory>
#include <string>

#include "hostkit/PrivateFolder.h"

namespace orvale {

class Workspace {
 public:
  // Throws a Failure when the folder cannot be made.
  Workspace();

  // A file of that name in the workspace.
  std::string File(const std::string& name) const { return folder_->File(name); }
  // A new folder in the workspace (name-1, name-2, ...), with its trailing
  // separator.
  std::string NewFolder(const std::string& name);

 private:
  std::unique_ptr<hostkit::PrivateFolder> folder_;
  unsigned folders_ = 0;
};

}  // namespace orvale
