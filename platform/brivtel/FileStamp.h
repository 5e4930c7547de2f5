// What tells one state of a file from another without reading it: the
// file's identity (volume and file number on Linux, the file number on
// Windows, where the path names the volume), its size and its times (the
// last write, and the last change of anything about the file: its status
// change on Linux, its change time on Windows), to the nanosecond on Linux
// and to 100 ns on Windows. A file whose stamp is unchanged is taken to
// hold the same bytes, so a copy of them may be used in place of reading it
// again.
#pragma once

#include <cstdint>

#include "FileHandle.h"

namespace brivtel {

struct FileStamp {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // last write
  int64_t changed = 0;   // the last change of the file or its status

  bool operator==(const FileStamp& other) const {
    return volume == other.volume && file == other.file && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the open file `file`; false when it cannot be had.
bool StampOf(const FileHandle& file, FileStamp* stamp);

// Whether the file at `path` still has `kept` (a stamp had through a
// handle, which IsSettled took), asked by its path without opening the
// file; false when it does not or that cannot be told so (the file must
// then be opened). Natively the path gives the whole stamp. On Windows it
// gives all but the file's number, which needs a handle; the change time
// tells another file put in its place instead, once `kept`'s change time
// has fallen behind the clock as its last write's has (a file put there
// since took a later one), and only on a file system that keeps it.
bool StillHasStamp(const char* path, const FileStamp& kept);

// Whether a later change of a file whose stamp, read just now, is `stamp`
// must show in its stamp. A file written moments ago may be written again
// within the same tick of the clock that dates writes, keeping its time
// (and with it perhaps its size): until its time has fallen well behind
// the clock, its stamp proves nothing. Times of whole seconds, as file
// systems that keep only seconds give them, must have fallen further.
bool IsSettled(const FileStamp& stamp);

// Dates the file `file`, just written through it, with the clock's
// precise time, so that any later write, dated by the system's coarser
// clock, gives another time, and answers its stamp then. `exact` is set
// when the file system kept that time to the unit: only then does the
// stamp tell a later change at once (else see IsSettled).
bool StampWrite(const FileHandle& file, FileStamp* stamp, bool* exact);

}  // namespace brivtel
