// A file in the system's temporary folder with the content a test gives
// it, deleted when the object goes.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace ks::testing {

inline std::string TempFolder() {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char block[4096];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

class TempFile {
 public:
  // A new unique file holding `bytes`.
  explicit TempFile(const std::string& bytes = std::string()) {
    char name[MAX_PATH];
    if (GetTempFileNameA(TempFolder().c_str(), "tpl", 0, name) != 0) path_ = name;
    WriteFileBytes(path_, bytes);
  }
  // The file `name` in the temporary folder, holding `bytes`.
  TempFile(const std::string& name, const std::string& bytes) : path_(TempFolder() + name) {
    WriteFileBytes(path_, bytes);
  }
  ~TempFile() { DeleteFileA(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ks::testing
