#include "Workspace.h"

#include "hostkit/Files.h"
#include "ovs/Store.h"

namespace orvale {

namespace {

constexpr char kPrefix[] = "orvale-";

}  // namespace

Workspace::Workspace() {
  hostkit::RemoveDeadPrivateFolders(kPrefix);
  folder_ = std::make_unique<hostkit::PrivateFolder>(kPrefix);
  // Nothing in it outlives the run: the module's commits of scratch
  // copies need not reach the disk (what goes into place is written
  // durably by the command itself).
  ovs::Store::AddScratchFolder(folder_->Path());
}

Workspace::~Workspace() { ovs::Store::ForgetScratchFolder(folder_->Path()); }

std::string Workspace::NewFile(const std::string& name) {
  return folder_->File(std::to_string(++files_) + "-" + name);
}

void Workspace::WriteScratch(const std::string& path, const std::string& bytes) {
  hostkit::WriteOptions scratch;
  scratch.durable = false;
  hostkit::WriteFileAtomically(path, bytes, scratch);
}

}  // namespace orvale
