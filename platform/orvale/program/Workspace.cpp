#include "Workspace.h"

#include <system_error>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "ovs/Store.h"

namespace orvale {

namespace {

constexpr char kPrefix[] = "orvale-";

}  // namespace

Workspace::Workspace() {
  folder_ = std::make_unique<hostkit::PrivateFolder>(kPrefix);
  // Nothing in it outlives the run: the module's commits of scratch
  // copies need not reach the disk (what goes into place is written
  // durably by the command itself).
  ovs::Store::AddScratchFolder(folder_->Path());
  RemoveDeadFoldersBeside();
}

Workspace::~Workspace() {
  if (sweep_.joinable()) sweep_.join();
  ovs::Store::ForgetScratchFolder(folder_->Path());
}

void Workspace::RemoveDeadFoldersBeside() {
  // This run's folder is marked before the walk starts, so the walk never
  // takes it. The temporary folder may hold thousands of files: the walk
  // runs beside the command, which waits for it only at its end.
  std::string base;
  try {
    base = hostkit::TemporaryFolder();
  } catch (const hostkit::Failure&) {
    return;  // no temporary folder to walk (the private folder is elsewhere)
  }
  const auto sweep = [base]() noexcept {
    try {
      hostkit::RemoveDeadPrivateFolders(kPrefix, base);
    } catch (...) {
      // Out of memory: the next run walks again.
    }
  };
  try {
    sweep_ = std::thread(sweep);
  } catch (const std::system_error&) {
    sweep();  // no thread to be had
  }
}

std::string Workspace::NewFile(const std::string& name) {
  return folder_->File(std::to_string(++files_) + "-" + name);
}

void Workspace::WriteScratch(const std::string& path, const std::string& bytes) {
  hostkit::WriteNewPrivateFile(path, bytes);
}

}  // namespace orvale
