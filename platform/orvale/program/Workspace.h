// The private folder of one orvale command (hostkit's PrivateFolder, in the
// user's temporary folder): scratch copies of destinations, streams read as
// template files, the module's own temporary files, orvale's view of the
// machine's registry. Nobody else can see, block or race what is in it, and
// it goes with everything in it when the command ends, also by a signal.
// Making one also removes the folders that dead runs of the same user
// left, on a thread of its own that the workspace waits for when it goes.
// Store files in it are scratch copies to the store library: their commits
// are not flushed to the disk.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "hostkit/PrivateFolder.h"

namespace orvale {

class Workspace {
 public:
  // Throws a Failure when the folder cannot be made.
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The workspace, with its trailing separator.
  const std::string& Path() const { return folder_->Path(); }
  // A name for a new file in the workspace ("1-name", "2-name", ...),
  // nothing made yet.
  std::string NewFile(const std::string& name);
  // Writes a new scratch file of the workspace (a name from NewFile): in
  // one piece under its name, not flushed to the disk, as nothing outlives
  // the run.
  static void WriteScratch(const std::string& path, const std::string& bytes);

 private:
  void RemoveDeadFoldersBeside();

  std::unique_ptr<hostkit::PrivateFolder> folder_;
  unsigned files_ = 0;
  std::thread sweep_;
};

}  // namespace orvale
