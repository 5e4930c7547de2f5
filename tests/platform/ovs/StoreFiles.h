// Store files for tests: a private folder with a store path in it, the
// bytes of files and the names a folder holds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestFolders.h"

namespace ks::testing {

// The bytes of `path`, or nullopt when there is no such file.
inline std::optional<std::string> FileBytes(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char block[4096];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A private folder with the path of a store file "system.json" in it.
class StoreFolder {
 public:
  const std::string& Folder() const { return folder_.Path(); }
  std::string StorePath() const { return folder_.Path() + "system.json"; }
  std::string LockPath() const { return StorePath() + ".lock"; }

  // The names the folder holds, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempFolder folder_;
};

}  // namespace ks::testing
