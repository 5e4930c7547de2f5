#include "Workspace.h"

#include "hostkit/Files.h"

namespace orvale {

namespace {

constexpr char kPrefix[] = "orvale-";

}  // namespace

Workspace::Workspace() {
  hostkit::RemoveDeadPrivateFolders(kPrefix);
  folder_ = std::make_unique<hostkit::PrivateFolder>(kPrefix);
}

std::string Workspace::NewFile(const std::string& name) {
  return folder_->File(std::to_string(++files_) + "-" + name);
}

void Workspace::WriteScratch(const std::string& path, const std::string& bytes) {
  hostkit::WriteOptions scratch;
  scratch.durable = false;
  hostkit::WriteFileAtomically(path, bytes, scratch);
}

}  // namespace orvale
