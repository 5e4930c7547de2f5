// A temporary file with the prefix "gpib" whose unique name the system
// makes: created empty at once, and deleted when its owner goes, on every
// path, unless the owner gives it up (after moving it elsewhere).
#pragma once

#include <windows.h>

#include "support/UniqueAny.h"

struct DeleteFileClose {
  void operator()(const char* path) const noexcept { DeleteFileA(path); }
};

class TemporaryFile {
 public:
  TemporaryFile() noexcept = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the file in the system's temporary folder (at most MAX_PATH
  // characters). E_FAIL when the folder cannot be had or no unique name can
  // be made; no name is used then.
  HRESULT CreateInTempFolder() noexcept;
  // Creates the file in `folder` (with its trailing separator). E_FAIL as
  // above.
  HRESULT CreateIn(const char* folder) noexcept;

  // The file's name; empty until created.
  const char* Path() const noexcept { return name_; }
  // The file is no longer this owner's to delete.
  void Disown() noexcept { (void)owner_.release(); }

 private:
  char name_[MAX_PATH] = {};
  ks::tvk::UniqueAny<const char*, DeleteFileClose> owner_;
};
