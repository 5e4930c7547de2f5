// Whole files as the host reads and replaces them. A replacement is
// atomic: the bytes go into a temporary file in the same folder, which is
// flushed to the disk and then renamed over the file (on Windows
// MoveFileExA with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so
// the file is always either the old one or the new one.
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): there is no file at the path.
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// Reads the file at `path` into `bytes`. kFileNotFound when there is none;
// another failure status (with `error` naming the file and the reason)
// when it cannot be read.
HRESULT ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

// Replaces (or creates) the file at `path` with `bytes`, atomically. A new
// file gets the usual mode; a replaced one keeps its mode, and one the user
// may not write (read-only on Windows) is refused. On failure the
// temporary file is removed, the file is as it was, and `error` names the
// file and the step that failed.
HRESULT ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                              std::string* error);

// Whether something (a file or a folder) exists at `path`.
bool PathExists(const std::string& path);

}  // namespace orvale
