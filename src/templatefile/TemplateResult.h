// Result codes of the template file reader: 0 for success, small negative
// codes for failures. Nothing in the reader throws.
#pragma once

#include <cstdint>

inline constexpr int32_t TPL_OK = 0;
// The file starts with a UTF-16 or UTF-32 byte-order mark.
inline constexpr int32_t TPL_E_ENCODING = -3;
// GetFileWriteTime was given an empty path.
inline constexpr int32_t TPL_E_EMPTY_PATH = -4;
// Memory exhausted (also: joining on a null document).
inline constexpr int32_t TPL_E_NOMEM = -12;
// GetFileWriteTime found no file.
inline constexpr int32_t TPL_E_NO_FILE = -22;
// The file cannot be opened for reading.
inline constexpr int32_t TPL_E_OPEN = -5001;
// A read error on the stream.
inline constexpr int32_t TPL_E_READ = -5002;
