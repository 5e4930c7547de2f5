// A private folder in the system's temporary folder (mode 0700 natively),
// removed with everything in it when the object goes: where orvale keeps
// scratch copies of destinations, streams read as template files and its
// own view of the machine's registry.
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Whether the folder could be made; when not, `Error()` says why.
  bool Ready() const { return !path_.empty(); }
  const std::string& Error() const { return error_; }
  // The folder with its trailing separator.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
  std::string error_;
};

// The path separator of the system.
char PathSeparator();
// The last part of a path.
std::string FileNameOf(const std::string& path);
// The folder of a path with its trailing separator ("" for a bare name).
std::string FolderPartOf(const std::string& path);

}  // namespace orvale
