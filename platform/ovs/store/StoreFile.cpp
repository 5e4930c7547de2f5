/*
 * Reads a store file whole and replaces it through hostkit, turning hostkit's failures into a
 * status and a message. Replace looks its path up in a process-wide list of scratch folders to
 * decide whether the write must be durable. It also passes hostkit a callback through which a step
 * armed by FailStep fails. The folder list is shared by all StoreFile objects and guarded by one
 * mutex.
 */
#include "StoreFile.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"

namespace ovs {

namespace {

hostkit::WriteStep WriteStepOf(CommitStep step) {
  switch (step) {
    case CommitStep::CreateTemporary: return hostkit::WriteStep::CreateTemporary;
    case CommitStep::Write: return hostkit::WriteStep::Write;
    case CommitStep::Flush: return hostkit::WriteStep::Flush;
    case CommitStep::Close: return hostkit::WriteStep::Close;
    case CommitStep::Rename: return hostkit::WriteStep::Rename;
  }
  return hostkit::WriteStep::CreateTemporary;
}

std::mutex& ScratchGuard() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& ScratchFolders() {
  // Use the returned list only while holding ScratchGuard.
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

void StoreFile::AddScratchFolder(const std::string& folder) {
  // An empty folder would be a prefix of each path and turn off flushing for every store.
  if (folder.empty()) return;
  const std::lock_guard<std::mutex> lock(ScratchGuard());
  ScratchFolders().push_back(folder);
}

void StoreFile::ForgetScratchFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(ScratchGuard());
  std::vector<std::string>& folders = ScratchFolders();
  const auto found = std::find(folders.begin(), folders.end(), folder);
  // Removes one entry, so a folder added twice needs forgetting twice.
  if (found != folders.end()) folders.erase(found);
}

bool StoreFile::InScratchFolder(const std::string& path) {
  const std::lock_guard<std::mutex> lock(ScratchGuard());
  for (const std::string& folder : ScratchFolders())
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) return true;
  return false;
}

StoreFile::StoreFile(std::string path) : path_(std::move(path)) {}

bool StoreFile::Failing(CommitStep step) {
  if (!failStep_ || *failStep_ != step) return false;
  // Disarmed on its first hit, so a later Replace can succeed. failStatus_ stays set, and Replace
  // reads it after this reset.
  failStep_.reset();
  return true;
}

HRESULT StoreFile::Read(std::optional<std::string>* bytes, std::string* problem) const {
  try {
    *bytes = hostkit::ReadWholeFileIfThere(path_,
                                           hostkit::ReadLimit{kMaxStoreFileBytes, "a store file"});
    return S_OK;
  } catch (const hostkit::Failure& failure) {
    *problem = failure.Text();
    return failure.Status();
  }
}

HRESULT StoreFile::Replace(const std::string& bytes, std::string* problem) {
  hostkit::WriteOptions options;
  options.durable = !InScratchFolder(path_);
  options.fault = [this](hostkit::WriteStep step) -> std::optional<HRESULT> {
    // A step that is not reached leaves the failure armed until a later Replace or ClearFailure.
    if (failStep_ && WriteStepOf(*failStep_) == step && Failing(*failStep_)) return failStatus_;
    return std::nullopt;
  };
  try {
    hostkit::WriteFileAtomically(path_, bytes, options);
    return S_OK;
  } catch (const hostkit::Failure& failure) {
    *problem = failure.Text();
    return failure.Status();
  }
}

}  // namespace ovs
