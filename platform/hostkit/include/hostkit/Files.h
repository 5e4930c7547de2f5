// Whole files as the host reads and writes them: the store, .kce and
// template files, backups and their notes.
//
// Reading takes regular files only: a folder, a FIFO or a device is refused
// at once (a FIFO never blocks the reader), and so is a file larger than
// the reader's limit, before it is read.
//
// Writing is atomic: the bytes go into a temporary file beside the target
// (a random name, created exclusively, locked while its writer lives),
// flushed to the disk, then renamed over the target (or, for a new file
// that must not replace one, linked to its name, which fails when the name
// is taken). A failure at any step removes the temporary file and leaves the
// target as it was. A replaced file keeps its mode and group, and its owner
// when root replaces it; a new file takes the umask. A target that is a
// symbolic link, or anything but a regular file, is refused: a rename would
// turn the link into a plain file and leave its target as it was.
// Temporary files that dead writers of the same user left beside a target
// are removed before the next write there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace hostkit {

inline constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// How a limit is named when a file exceeds it: "a store file" gives
// "larger than the 64 MiB a store file may be"; "" gives "... it may be".
struct ReadLimit {
  uint64_t bytes = kNoLimit;
  std::string what;
};

// The bytes of the regular file at `path`; nullopt when nothing is there.
// Throws a Failure that names the file and the reason otherwise: not a
// regular file (kBadFileType), too large (kFileTooLarge), unreadable.
std::optional<std::string> ReadWholeFileIfThere(const std::string& path,
                                                const ReadLimit& limit = {});
// The same, for a file that must be there (kFileNotFound, "no such file").
std::string ReadWholeFile(const std::string& path, const ReadLimit& limit = {});

// The steps of a write, for tests that make one fail.
enum class WriteStep { CreateTemporary, Write, Flush, Close, Rename };
const char* WriteStepName(WriteStep step);

struct WriteOptions {
  // Never replace: a name that is taken answers kFileExists and stays as
  // it was.
  bool createNew = false;
  // Readable and writable by the owner only (0600), whatever the umask.
  bool ownerOnly = false;
  // Flushed to the disk before it takes its name. A scratch file that only
  // this run reads (in its private folder) need not be.
  bool durable = true;
  // With `durable`, the folder is flushed too, so that the new name is on
  // the disk. A file that a further durable write into the same folder
  // follows at once need not: that write's flush of the folder carries
  // both names (Linux; Windows writes the name through with the move).
  bool syncFolder = true;
  // Called before each step; a status it answers fails that step with it
  // (a failing Write writes half of the bytes first).
  std::function<std::optional<HRESULT>(WriteStep)> fault;
};

// Writes `bytes` as the file at `path` (see above). Throws a Failure that
// names the file, the step and the reason.
void WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const WriteOptions& options = {});

// The same write in its steps, for a writer that puts several files into
// one folder and lets their flushes share the disk's work: each file is
// written into its temporary file first, all are flushed, and only then
// does each take its name; the folder is flushed once after the last
// (FlushFolderOf). Its refusals, faults and messages are those of
// WriteFileAtomically, at the same steps.
class StagedFile {
 public:
  // `bytes` in a new temporary file beside `path`, not yet flushed; the
  // checks and steps before the flush. Throws what WriteFileAtomically
  // would throw there.
  StagedFile(const std::string& path, const std::string& bytes, const WriteOptions& options = {});
  // A file that took no name goes with its temporary file.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Starts putting the file on the disk without waiting for it (natively;
  // nothing on Windows), so that the flush of another file can carry it.
  void StartFlush();
  // On the disk (with `durable`); once.
  void Flush();
  // Flushed if it was not, then given its name (a taken name, with
  // `createNew`, throws kFileExists and the temporary file goes). Once.
  void Name();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes `bytes` as a new file at `path` in a folder of this process's own
// (a PrivateFolder: nobody else can see, take or race a name in it), in one
// piece under its name: no temporary file, no rename, not flushed, as
// nothing outlives the run. A name that is taken is refused (kFileExists)
// and stays as it was; a failure removes what was written.
void WriteNewPrivateFile(const std::string& path, const std::string& bytes, bool ownerOnly = false);

// Flushes the folder of `path`, so that the names given in it are on the
// disk (natively; Windows writes a name through with its move). A failure
// is not reported: the files are written already.
void FlushFolderOf(const std::string& path);

// Whether `path` could be written now as WriteFileAtomically would write it:
// not a link or anything but a regular file, writable by the user when it
// exists, and its folder takes a temporary file (made and removed at once).
// Throws the Failure the write would meet.
void CheckWritable(const std::string& path);

// `path` as an absolute path, its "." and ".." resolved (as it was when it
// cannot be made one).
std::string AbsolutePath(const std::string& path);

// Whether anything (a file, a folder, a link) is at `path`.
bool PathExists(const std::string& path);
// Whether `path` itself is a symbolic link (never on Windows).
bool IsSymbolicLink(const std::string& path);

// The path separator of the system.
char PathSeparator();
// The last part of a path.
std::string FileNameOf(const std::string& path);
// The folder of a path with its trailing separator ("" for a bare name).
std::string FolderPartOf(const std::string& path);
// "64 MiB" for a whole number of mebibytes, else "N bytes".
std::string ByteCountText(uint64_t count);

}  // namespace hostkit
