#include "StoreFile.h"

#include <utility>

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

}  // namespace

StoreFile::StoreFile(std::string path) : path_(std::move(path)) {}

bool StoreFile::Failing(CommitStep step) {
  if (!failStep_ || *failStep_ != step) return false;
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
  options.fault = [this](hostkit::WriteStep step) -> std::optional<HRESULT> {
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
