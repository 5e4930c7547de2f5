// An open template file, reached through the system's own handle: a call
// opens the file once, for reading or for reading and writing, and does
// everything it needs through that one handle (a write reads the file and
// writes it through the same one). Opening a file is among the dearest
// things a call does, under Wine above all, where it is a request to the
// Wine server.
#pragma once

#include <cstddef>
#include <string>

namespace brivtel {

class FileHandle {
 public:
  enum class Access { Read, ReadWrite };

  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens the file at `path` that is there. False when it cannot be
  // opened; `missing` then says whether there is no such file.
  bool Open(const char* path, Access access, bool* missing);
  // Makes the file at `path` anew, empty (one that is there is emptied),
  // for reading and writing.
  bool Create(const char* path);

  // The whole file from its start, appended to `text`.
  bool ReadAll(std::string* text);
  // Whether the file, from its start, begins with the bytes of `text`.
  bool StartsWith(const std::string& text);
  // `bytes` after the file's last byte.
  bool Append(const std::string& bytes);
  // The file's bytes replaced with `bytes`.
  bool Overwrite(const std::string& bytes);
  // Closes the handle; false when closing reports that a write failed.
  bool Close();

  bool IsOpen() const;
  // The system's handle: a file descriptor on Linux, a HANDLE on Windows.
#if defined(_WIN32)
  void* Native() const { return handle_; }
#else
  int Native() const { return fd_; }
#endif

 private:
  bool ReadAt(size_t offset, char* buffer, size_t size, size_t* read);
  bool WriteAt(size_t offset, const char* bytes, size_t size);
  bool SizeOf(size_t* size);

#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace brivtel
