// Whole files as the host reads and replaces them. A replacement is
// atomic: the bytes go into a temporary file in the same folder, which is
// flushed to the disk and then renamed over the file (on Windows
// MoveFileExA with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so
// the file is always either the old one or the new one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>

namespace orvale {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): there is no file at the path.
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE): the file holds more than its
// reader takes.
inline constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x800700DFu);

// Reads the file at `path` into `bytes`. kFileNotFound when there is none;
// kFileTooLarge when it holds more than `limit` bytes, by its size before
// reading or by what the reading finds (a file that grows meanwhile);
// another failure status when it cannot be read. On failure `bytes` is
// empty and `error` names the file and the reason.
HRESULT ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                      uint64_t limit = std::numeric_limits<uint64_t>::max());

// Replaces (or creates) the file at `path` with `bytes`, atomically. A new
// file gets the usual mode; a replaced one keeps its mode, and one the user
// may not write (read-only on Windows) is refused. On failure the
// temporary file is removed, the file is as it was, and `error` names the
// file and the step that failed.
HRESULT ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                              std::string* error);

// Whether the file at `path` could be replaced now: one that is there may
// be written (as ReplaceFileAtomically asks), and its folder takes a
// temporary file beside it, which is made and removed at once. On failure
// `error` names the file and the reason; nothing is left behind.
HRESULT CheckReplaceable(const std::string& path, std::string* error);

// Whether something (a file or a folder) exists at `path`.
bool PathExists(const std::string& path);

}  // namespace orvale
