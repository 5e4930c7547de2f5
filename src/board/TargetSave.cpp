// Saving a target's boards into the live system, a template file or a host
// stream.
#include <brivtel.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "board/BoardItem.h"
#include "support/Handles.h"
#include "board/TemporaryFile.h"
#include "board/TemporaryFolder.h"
#include "board/cGpibTarget.h"
#include "host/Identifiers.h"
#include "support/ModuleMemory.h"
#include "support/Status.h"
#include "support/StatusCodes.h"

namespace {

// Whether `path` names something that a save may not replace or delete: a
// folder, or a file whose read-only attribute is set (for every user, as
// Windows has it).
bool IsProtected(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

}  // namespace

HRESULT cGpibTarget::SaveBoards() noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    switch (kind) {
      case kTargetSystem: return SaveToSystem();
      case kTargetFile: return SaveToFile();
      case kTargetStream: return SaveToStream();
      default: return E_FAIL;
    }
  });
}

HRESULT cGpibTarget::SaveToSystem() {
  // A target whose opening failed, or whose copier was closed, holds none.
  if (!configuration) return E_FAIL;
  for (int32_t i = 0; i < count; ++i) {
    const BoardTemplate* board = entries[i].board;
    InterfaceHolder<IOvsItem> item =
        InterfaceHolder<IOvsItem>::Attach(FindBoardItem(configuration.get(), board->boardNumber));
    // No item for the board, or a property write that failed: nothing of
    // this save is kept.
    const HRESULT written = item ? WriteBoardToItem(item.get(), board) : E_FAIL;
    if (FAILED(written)) {
      configuration->Discard();
      return written;
    }
  }
  const HRESULT committed = configuration->Commit(0, 0);
  if (FAILED(committed)) {
    configuration->Discard();
    return committed;
  }
  return S_OK;
}

HRESULT cGpibTarget::WriteSections(const char* file) const {
  for (int32_t i = 0; i < count; ++i) {
    const BoardTemplate* board = entries[i].board;
    char section[16];
    std::snprintf(section, sizeof section, "gpib%d", board->boardNumber);
    if (!SetBoardTemplate(section, board, 0, file)) return E_FAIL;
  }
  return S_OK;
}

HRESULT cGpibTarget::SaveToFile() {
  const char* file = path.c_str();
  if (IsProtected(file)) return PC_E_ACCESS;
  if (count == 0) {
    // No boards: no file.
    if (DeleteFileA(file)) return S_OK;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? S_OK : PC_E_ACCESS;
  }
  // The sections go into a file of their own, which replaces the target
  // only once every one of them is written: until then the user's file
  // stays as it was, and the new one goes on any failure. That file lies in
  // a private folder beside the target (a rename into place must stay in
  // one file system), reached through the folder's handle: whoever else may
  // write the target's folder can replace no name on the way to it, so the
  // driver's library, which opens it by name for every board, writes this
  // save's file and nothing else. The file goes before the folder.
  TemporaryFolder folder;
  if (FAILED(folder.CreateBeside(file))) return PC_E_ACCESS;
  TemporaryFile written;
  if (FAILED(written.CreateIn(folder.Path()))) return PC_E_ACCESS;
  ks::tvk::ThrowIfFailed(WriteSections(written.Path()));
  // A rename replaces the name `file`; it never follows a link there.
  if (!MoveFileExA(written.Path(), file, MOVEFILE_REPLACE_EXISTING)) return PC_E_ACCESS;
  written.Disown();
  return S_OK;
}

HRESULT cGpibTarget::SaveToStream() {
  if (!streamProvider) return E_FAIL;
  // The stream holds the bytes of the template file of the boards.
  TemporaryFile file;
  ks::tvk::ThrowIfFailed(file.CreateInTempFolder());
  ks::tvk::ThrowIfFailed(WriteSections(file.Path()));

  ks::tvk::ModuleBlock buffer;
  uint32_t size = 0;
  {
    ks::tvk::CFile in(std::fopen(file.Path(), "rb"));
    if (!in) return E_FAIL;
    if (std::fseek(in.get(), 0, SEEK_END) != 0) return E_FAIL;
    const long end = std::ftell(in.get());
    if (end < 0) return E_FAIL;
    if (static_cast<unsigned long>(end) > std::numeric_limits<uint32_t>::max())
      return E_OUTOFMEMORY;
    if (std::fseek(in.get(), 0, SEEK_SET) != 0) return E_FAIL;
    size = static_cast<uint32_t>(end);
    if (size != 0) {
      buffer.reset(ks::tvk::ModuleAlloc(size));
      if (!buffer) return E_OUTOFMEMORY;
      if (std::fread(buffer.get(), 1, size, in.get()) != size) return E_FAIL;
    }
  }

  InterfaceHolder<IOvsStream> stream;
  ks::tvk::ThrowIfFailed(streamProvider->Create(kProviderDataId, stream.put()));
  if (!stream) return E_FAIL;
  if (size != 0) {
    uint32_t written = 0;
    ks::tvk::ThrowIfFailed(stream->Write(buffer.get(), size, &written));
    // A stream that took fewer bytes holds a cut file.
    if (written != size) return E_FAIL;
  }
  ks::tvk::ThrowIfFailed(stream->Commit());
  return S_OK;
}
