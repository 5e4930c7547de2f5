#include "Workspace.h"

#include <filesystem>
#include <system_error>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"

namespace orvale {

namespace {

constexpr char kPrefix[] = "orvale-";

}  // namespace

Workspace::Workspace() {
  hostkit::RemoveDeadPrivateFolders(kPrefix);
  folder_ = std::make_unique<hostkit::PrivateFolder>(kPrefix);
}

std::string Workspace::NewFolder(const std::string& name) {
  const std::string path = folder_->File(name + "-" + std::to_string(++folders_));
  std::error_code failed;
  std::filesystem::create_directory(std::filesystem::path(path), failed);
  if (failed) hostkit::Fail(E_FAIL, path + ": cannot make a folder there: " + failed.message());
  return path + hostkit::PathSeparator();
}

}  // namespace orvale
