// Store files for tests: a private folder with a store path in it, the
// bytes of files, files of a given size and the names a folder holds.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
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

// Makes the file at `path` (made if missing) `size` bytes long without
// writing them: the end moves, a longer file reads zeros past the old end,
// and the file system keeps the hole sparse where it can.
inline void ResizeFile(const std::string& path, uint64_t size) {
#if defined(_WIN32)
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool moved = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  ASSERT_TRUE(moved) << path;
#else
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << path;
  const int resized = ::ftruncate(file, static_cast<off_t>(size));
  ::close(file);
  ASSERT_EQ(resized, 0) << path;
#endif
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
