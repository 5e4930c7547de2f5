#include "FileStamp.h"

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>

#include <string>
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace brivtel {

namespace {

#if defined(_WIN32)

// 100-ns units. Windows dates a write with the system time, which moves
// on at each interrupt of its clock, every 15.625 ms at the coarsest: once
// a file's time lies more than that behind the clock, any later write is
// dated later. Under Wine the clock reads to the microsecond and a file's
// times come from Linux, whose coarse clock moves on every 10 ms at the
// coarsest, within the same bound.
constexpr int64_t kSettleTime = 156250;
constexpr int64_t kSecond = 10000000;

int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

// What NtQueryInformationFile gives for FileInternalInformation.
struct FileNumber {
  LARGE_INTEGER index;
};

// What NtQueryFullAttributesFile gives.
struct FileAttributesByName {
  LARGE_INTEGER creationTime;
  LARGE_INTEGER lastAccessTime;
  LARGE_INTEGER lastWriteTime;
  LARGE_INTEGER changeTime;
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG fileAttributes;
};

extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes,
                                                    FileAttributesByName* information);

// The size and times of the file at `path`, asked by its name: no handle,
// and under Wine no request to its server. The name is made as CreateFileA
// makes it. False for anything but a plain file (a folder, a link).
bool AttributesByName(const char* path, FileAttributesByName* found) {
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int length = MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(codePage, 0, path, -1, &wide[0], length) != length) return false;
  UNICODE_STRING name;
  if (!RtlDosPathNameToNtPathName_U(wide.c_str(), &name, nullptr, nullptr)) return false;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  const NTSTATUS status = NtQueryFullAttributesFile(&attributes, found);
  RtlFreeUnicodeString(&name);
  return status == 0 &&
         !(found->fileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

int64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Ticks(now);
}

#else

// Nanoseconds. Linux dates a write with its coarse clock, which moves on
// every 10 ms at the coarsest (a network file system with its server's):
// 50 ms lies well beyond that.
constexpr int64_t kSettleTime = 50 * 1000000;
constexpr int64_t kSecond = 1000000000;

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * kSecond + time.tv_nsec;
}

int64_t Now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

void FromStat(const struct stat& info, FileStamp* stamp) {
  stamp->volume = static_cast<uint64_t>(info.st_dev);
  stamp->file = static_cast<uint64_t>(info.st_ino);
  stamp->size = static_cast<uint64_t>(info.st_size);
  stamp->modified = Nanoseconds(info.st_mtim);
  stamp->changed = Nanoseconds(info.st_ctim);
}

#endif

}  // namespace

bool StampOf(const FileHandle& file, FileStamp* stamp) {
#if defined(_WIN32)
  // The times, the size and the file's number on its volume, each asked
  // for alone: GetFileInformationByHandle would give them with the
  // volume's serial number, which Wine takes a millisecond to find, at
  // every call. The path names the volume.
  const HANDLE handle = file.Native();
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  IO_STATUS_BLOCK status;
  FileNumber number;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      NtQueryInformationFile(handle, &status, &number, sizeof number, FileInternalInformation) != 0)
    return false;
  stamp->volume = 0;
  stamp->file = static_cast<uint64_t>(number.index.QuadPart);
  stamp->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  stamp->modified = basic.LastWriteTime.QuadPart;
  stamp->changed = basic.ChangeTime.QuadPart;
#else
  struct stat info;
  if (fstat(file.Native(), &info) != 0) return false;
  FromStat(info, stamp);
#endif
  return true;
}

bool StillHasStamp(const char* path, const FileStamp& kept) {
#if defined(_WIN32)
  if (kept.changed == 0 || Now() - kept.changed <= kSettleTime) return false;
  FileAttributesByName found;
  return AttributesByName(path, &found) &&
         static_cast<uint64_t>(found.endOfFile.QuadPart) == kept.size &&
         found.lastWriteTime.QuadPart == kept.modified && found.changeTime.QuadPart == kept.changed;
#else
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FileStamp now;
  FromStat(info, &now);
  return now == kept;
#endif
}

bool IsSettled(const FileStamp& stamp) {
  const bool wholeSeconds = stamp.modified % kSecond == 0;
  return Now() - stamp.modified > (wholeSeconds ? 2 * kSecond : kSettleTime);
}

bool StampWrite(const FileHandle& file, FileStamp* stamp, bool* exact) {
  *exact = false;
#if defined(_WIN32)
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const int64_t dated = Ticks(now);
  if (!SetFileTime(file.Native(), nullptr, nullptr, &now)) return StampOf(file, stamp);
#else
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  clock_gettime(CLOCK_REALTIME, &times[1]);
  const int64_t dated = Nanoseconds(times[1]);
  if (futimens(file.Native(), times) != 0) return StampOf(file, stamp);
#endif
  if (!StampOf(file, stamp)) return false;
  *exact = stamp->modified == dated;
  return true;
}

}  // namespace brivtel
