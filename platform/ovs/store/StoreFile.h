// Reading a store file whole and replacing it atomically: the new bytes go
// into a temporary file in the same folder, which is flushed to the disk,
// closed and renamed over the store (rename(2) natively, MoveFileExA with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows). A failure
// at any step removes the temporary file and leaves the store as it was.
#pragma once

#include <optional>
#include <string>

#include "ovs/StoreTypes.h"

namespace ovs {

class StoreFile {
 public:
  explicit StoreFile(std::string path);

  const std::string& Path() const { return path_; }

  // The file's bytes, or nullopt when there is no file. On failure answers
  // the status with a message in `problem`: kStoreTooLarge for a file of
  // more than kMaxStoreFileBytes, by its size or by what reading finds.
  HRESULT Read(std::optional<std::string>* bytes, std::string* problem) const;

  // Replaces the file with `bytes` (see above), flushed to the disk unless
  // the file lies in a scratch folder. On failure answers the status with a
  // message in `problem`.
  HRESULT Replace(const std::string& bytes, std::string* problem);

  // The folders of scratch files (Store::AddScratchFolder).
  static void AddScratchFolder(const std::string& folder);
  static void ForgetScratchFolder(const std::string& folder);
  static bool InScratchFolder(const std::string& path);

  // The next Replace fails at `step` with `status`.
  void FailStep(CommitStep step, HRESULT status) {
    failStep_ = step;
    failStatus_ = status;
  }
  void ClearFailure() { failStep_.reset(); }

 private:
  // Whether `step` is the one to fail (then disarmed).
  bool Failing(CommitStep step);

  std::string path_;
  std::optional<CommitStep> failStep_;
  HRESULT failStatus_ = E_FAIL;
};

}  // namespace ovs
