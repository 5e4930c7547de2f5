#include "StoreFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ovs {

namespace {

std::atomic<unsigned long> temporaryCounter{0};

std::string StepName(CommitStep step) {
  switch (step) {
    case CommitStep::CreateTemporary: return "creating the temporary file";
    case CommitStep::Write: return "writing the temporary file";
    case CommitStep::Flush: return "flushing the temporary file to the disk";
    case CommitStep::Close: return "closing the temporary file";
    case CommitStep::Rename: return "renaming the temporary file over the store";
  }
  return "?";
}

std::string TooLarge(const std::string& path) {
  return path + ": larger than the " + std::to_string(kMaxStoreFileBytes >> 20) +
         " MiB a store file may be";
}

std::string Hex(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

#if defined(_WIN32)

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

HRESULT StatusOfLastError() {
  const DWORD error = GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

std::string Reason(HRESULT status) { return "status " + Hex(status); }

#else

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

// The status of errno, as the Win32 codes of the same failures.
HRESULT StatusOfErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return static_cast<HRESULT>(0x80070003u);  // ERROR_PATH_NOT_FOUND
    case ENOSPC:
    case EDQUOT: return static_cast<HRESULT>(0x80070070u);  // ERROR_DISK_FULL
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

std::string Reason(int error) { return std::strerror(error); }

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }
  void Reset(int descriptor) {
    Close();
    descriptor_ = descriptor;
  }
  int Close() {
    if (descriptor_ < 0) return 0;
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    return result;
  }

 private:
  int descriptor_;
};

#endif

}  // namespace

StoreFile::StoreFile(std::string path) : path_(std::move(path)) {}

bool StoreFile::Failing(CommitStep step) {
  if (!failStep_ || *failStep_ != step) return false;
  failStep_.reset();
  return true;
}

#if defined(_WIN32)

HRESULT StoreFile::Read(std::optional<std::string>* bytes, std::string* problem) const {
  // Shared for deleting too, so that another open may rename over the
  // store while this one reads it.
  HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      bytes->reset();
      return S_OK;
    }
    const HRESULT status = HRESULT_FROM_WIN32(error);
    *problem = path_ + ": cannot be opened for reading (" + Reason(status) + ")";
    return status;
  }
  // Refused by its size before reading, and again if it grows meanwhile.
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) > kMaxStoreFileBytes) {
    CloseHandle(file);
    *problem = TooLarge(path_);
    return kStoreTooLarge;
  }
  std::string read;
  char buffer[65536];
  HRESULT status = S_OK;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
      status = StatusOfLastError();
      break;
    }
    if (count == 0) break;
    if (count > kMaxStoreFileBytes - read.size()) {
      status = kStoreTooLarge;
      break;
    }
    read.append(buffer, count);
  }
  CloseHandle(file);
  if (status == kStoreTooLarge) {
    *problem = TooLarge(path_);
    return status;
  }
  if (FAILED(status)) {
    *problem = path_ + ": cannot be read (" + Reason(status) + ")";
    return status;
  }
  *bytes = std::move(read);
  return S_OK;
}

HRESULT StoreFile::Replace(const std::string& bytes, std::string* problem) {
  const std::string temporary = path_ + ".tmp-" + std::to_string(ProcessNumber()) + "-" +
                                std::to_string(++temporaryCounter);
  HANDLE file = INVALID_HANDLE_VALUE;
  auto fail = [&](CommitStep step, HRESULT status) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (step != CommitStep::CreateTemporary) DeleteFileA(temporary.c_str());
    *problem = path_ + ": not saved: " + StepName(step) + " " + temporary + " failed (" +
               Reason(status) + ")";
    return status;
  };

  if (Failing(CommitStep::CreateTemporary)) return fail(CommitStep::CreateTemporary, failStatus_);
  file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(CommitStep::CreateTemporary, StatusOfLastError());

  const bool failWrite = Failing(CommitStep::Write);
  // A failing write leaves half of the document behind it.
  const size_t toWrite = failWrite ? bytes.size() / 2 : bytes.size();
  for (size_t written = 0; written < toWrite;) {
    DWORD count = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(toWrite - written, 1u << 20));
    if (!WriteFile(file, bytes.data() + written, chunk, &count, nullptr))
      return fail(CommitStep::Write, StatusOfLastError());
    written += count;
  }
  if (failWrite) return fail(CommitStep::Write, failStatus_);

  if (Failing(CommitStep::Flush)) return fail(CommitStep::Flush, failStatus_);
  if (!FlushFileBuffers(file)) return fail(CommitStep::Flush, StatusOfLastError());

  if (Failing(CommitStep::Close)) return fail(CommitStep::Close, failStatus_);
  const BOOL closed = CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  if (!closed) return fail(CommitStep::Close, StatusOfLastError());

  if (Failing(CommitStep::Rename)) return fail(CommitStep::Rename, failStatus_);
  if (!MoveFileExA(temporary.c_str(), path_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(CommitStep::Rename, StatusOfLastError());
  return S_OK;
}

#else

HRESULT StoreFile::Read(std::optional<std::string>* bytes, std::string* problem) const {
  Descriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    const int error = errno;
    if (error == ENOENT) {
      bytes->reset();
      return S_OK;
    }
    *problem = path_ + ": cannot be opened for reading (" + Reason(error) + ")";
    return StatusOfErrno(error);
  }
  // Refused by its size before reading, and again if it grows meanwhile.
  struct stat info;
  if (::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) > kMaxStoreFileBytes) {
    *problem = TooLarge(path_);
    return kStoreTooLarge;
  }
  std::string read;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      *problem = path_ + ": cannot be read (" + Reason(error) + ")";
      return StatusOfErrno(error);
    }
    if (count == 0) break;
    if (static_cast<uint64_t>(count) > kMaxStoreFileBytes - read.size()) {
      *problem = TooLarge(path_);
      return kStoreTooLarge;
    }
    read.append(buffer, static_cast<size_t>(count));
  }
  *bytes = std::move(read);
  return S_OK;
}

HRESULT StoreFile::Replace(const std::string& bytes, std::string* problem) {
  const std::string temporary = path_ + ".tmp-" + std::to_string(ProcessNumber()) + "-" +
                                std::to_string(++temporaryCounter);
  bool created = false;
  Descriptor file(-1);
  auto fail = [&](CommitStep step, HRESULT status, const std::string& reason) {
    file.Close();
    if (created) ::unlink(temporary.c_str());
    *problem = path_ + ": not saved: " + StepName(step) + " " + temporary + " failed (" + reason +
               ")";
    return status;
  };
  auto injected = [&](CommitStep step) {
    return fail(step, failStatus_, "injected failure, status " + Hex(failStatus_));
  };
  auto failed = [&](CommitStep step) {
    const int error = errno;
    return fail(step, StatusOfErrno(error), Reason(error));
  };

  if (Failing(CommitStep::CreateTemporary)) return injected(CommitStep::CreateTemporary);
  // The new store keeps the old one's permissions.
  mode_t mode = 0644;
  struct stat old;
  if (::stat(path_.c_str(), &old) == 0) mode = old.st_mode & 07777;
  file.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file.Get() < 0) return failed(CommitStep::CreateTemporary);
  created = true;
  if (::fchmod(file.Get(), mode) != 0) return failed(CommitStep::CreateTemporary);

  const bool failWrite = Failing(CommitStep::Write);
  // A failing write leaves half of the document behind it.
  const size_t toWrite = failWrite ? bytes.size() / 2 : bytes.size();
  for (size_t written = 0; written < toWrite;) {
    const ssize_t count = ::write(file.Get(), bytes.data() + written, toWrite - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return failed(CommitStep::Write);
    }
    written += static_cast<size_t>(count);
  }
  if (failWrite) return injected(CommitStep::Write);

  if (Failing(CommitStep::Flush)) return injected(CommitStep::Flush);
  if (::fsync(file.Get()) != 0) return failed(CommitStep::Flush);

  if (Failing(CommitStep::Close)) return injected(CommitStep::Close);
  if (file.Close() != 0) return failed(CommitStep::Close);

  if (Failing(CommitStep::Rename)) return injected(CommitStep::Rename);
  if (::rename(temporary.c_str(), path_.c_str()) != 0) return failed(CommitStep::Rename);

  // The rename itself reaches the disk with the folder. The store is
  // already replaced, so a failure here is not the commit's.
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) ::fsync(directory.Get());
  return S_OK;
}

#endif

}  // namespace ovs
