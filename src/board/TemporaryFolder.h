// A private folder beside a file, for the file that is to replace it: made
// under a new name, "gpi<n>.DIR" for the first n from 1 whose name is free
// (a name that is taken, by anything, is never used: the next is tried),
// with a security descriptor that grants its owner alone (mode 0700 on
// Linux), held open while it is in use, and removed when its owner goes,
// on every path (the files made in it must be gone by then).
//
// What is written in it is reached through the folder's handle, never
// through its name: on Windows the open handle keeps anyone from renaming
// the folder; on Linux, where anyone who may write the folder beside it
// could rename it and put a link in its place, the path of the handle
// goes through its file descriptor. The folder opened is checked to be the
// caller's own; one that someone else slipped in under the name is
// refused.
#pragma once

#include <windows.h>

#include "support/Handles.h"
#include "support/UniqueAny.h"

struct RemoveFolderClose {
  void operator()(const char* path) const noexcept { RemoveDirectoryA(path); }
};

class TemporaryFolder {
 public:
  TemporaryFolder() noexcept = default;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder in the folder of the file `neighbour` (the current
  // folder for a bare name). E_FAIL when no folder could be made there,
  // opened or confirmed as the caller's; nothing is left behind then.
  HRESULT CreateBeside(const char* neighbour) noexcept;

  // The path that reaches the folder through its handle, with a trailing
  // separator; empty until created.
  const char* Path() const noexcept { return path_; }

 private:
  HRESULT Open() noexcept;

  char name_[MAX_PATH] = {};
  char path_[MAX_PATH] = {};
  // Declared before the handle: the handle is closed first, then the
  // folder removed by its name.
  ks::tvk::UniqueAny<const char*, RemoveFolderClose> created_;
  ks::tvk::FileHandle handle_;
};
