// Loading a target's boards from the live system, a host stream or a
// template file.
#include <brivtel.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "board/BoardItem.h"
#include "support/Handles.h"
#include "board/TemporaryFile.h"
#include "board/cGpibTarget.h"
#include "host/Identifiers.h"
#include "support/ModuleMemory.h"
#include "support/Status.h"
#include "support/StatusCodes.h"
#include "templatefile/TemplateDocument.h"

namespace {

// A stream is read with counts of 32 bits into one block of memory: a
// larger one cannot be held (on 32-bit Windows not even addressed).
constexpr uint64_t kLargestStream = std::numeric_limits<uint32_t>::max();
static_assert(std::numeric_limits<size_t>::max() >= kLargestStream);

// Whether a template section names a board: "GPIB" in any case, then
// anything.
bool IsBoardSection(const char* name) {
  static const char kBoard[] = "gpib";
  for (int i = 0; i < 4; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBoard[i]) return false;
  }
  return true;
}

// A fresh record with the defaults; the bytes the defaults leave alone are
// zero.
BoardTemplate FreshRecord() {
  BoardTemplate record{};
  InitBoardTemplate(&record);
  return record;
}

// Reads the whole of `stream` (`size` bytes) into `buffer`. A stream that
// delivers fewer bytes than its size, or claims more than was asked, is
// E_FAIL; a failing read is its status.
HRESULT ReadWhole(IOvsStream* stream, unsigned char* buffer, uint32_t size) {
  uint32_t total = 0;
  while (total < size) {
    uint32_t delivered = 0;
    const HRESULT status = stream->Read(buffer + total, size - total, &delivered);
    if (FAILED(status)) return status;
    if (delivered == 0) break;
    if (delivered > size - total) return E_FAIL;
    total += delivered;
  }
  return total == size ? S_OK : E_FAIL;
}

// Writes `size` bytes into the file `path` in one piece.
HRESULT WriteBytesToFile(const char* path, const void* bytes, size_t size) {
  ks::tvk::CFile file(std::fopen(path, "wb"));
  if (!file) return E_FAIL;
  if (std::fwrite(bytes, 1, size, file.get()) != size) return E_FAIL;
  if (std::fflush(file.get()) != 0) return E_FAIL;
  return std::fclose(file.release()) == 0 ? S_OK : E_FAIL;
}

}  // namespace

HRESULT cGpibTarget::LoadBoards() noexcept {
  count = 0;
  const HRESULT status = ks::tvk::CallBoundary([&]() -> HRESULT {
    switch (kind) {
      case kTargetSystem: return LoadFromSystem();
      case kTargetStream: return LoadFromStream();
      case kTargetFile: return LoadFromTemplateFile(path.c_str());
      default: return E_FAIL;
    }
  });
  // Also after a failure: the boards added before it stay in order.
  SortBoards();
  return FAILED(status) ? status : S_OK;
}

HRESULT cGpibTarget::LoadFromSystem() {
  // A target whose opening failed, or whose copier was closed, holds none.
  if (!configuration) return E_FAIL;
  InterfaceHolder<IOvsConfiguration> held(configuration);
  InterfaceHolder<IOvsItemListing> listing;
  listing.QueryFrom(IID_IOvsItemListing, held.get());
  if (!listing) return PC_E_NO_ITEMS;
  InterfaceHolder<IOvsItemEnumerator> items;
  {
    InterfaceHolder<IOvsQuery> query;
    if (FAILED(listing->CreateQuery(kGpibInterfaceClassId, 1, 0, query.put())) || !query)
      return PC_E_NO_ITEMS;
    ks::tvk::ThrowIfFailed(listing->RunQuery(query.get(), items.put()));
  }
  if (!items) return E_FAIL;
  ks::tvk::ThrowIfFailed(items->Reset());
  for (;;) {
    InterfaceHolder<IOvsItem> item;
    uint32_t fetched = 0;
    const HRESULT status = items->Next(1, item.put(), &fetched);
    if (FAILED(status)) return status;
    if (status != S_OK || fetched != 1 || !item) break;
    BoardTemplate record = FreshRecord();
    ReadBoardFromItem(item.get(), &record);
    item.ReleaseAndClear();
    if (record.prop14 == kNoBoard) continue;
    ks::tvk::ThrowIfFailed(AddBoard(&record));
  }
  return S_OK;
}

HRESULT cGpibTarget::LoadFromStream() {
  if (!streamProvider) return E_FAIL;
  InterfaceHolder<IOvsStream> stream;
  const HRESULT opened = streamProvider->Open(kProviderDataId, stream.put());
  // Nothing stored: no boards.
  if (opened == PC_E_CLASS_NOT_FOUND) return S_OK;
  ks::tvk::ThrowIfFailed(opened);
  if (!stream) return E_FAIL;
  uint64_t size = 0;
  uint64_t start = 0;
  ks::tvk::ThrowIfFailed(stream->Seek(0, kStreamSeekEnd, &size));
  ks::tvk::ThrowIfFailed(stream->Seek(0, kStreamSeekStart, &start));
  if (size == 0) return S_OK;
  if (size > kLargestStream) return E_OUTOFMEMORY;
  const uint32_t bytes = static_cast<uint32_t>(size);
  ks::tvk::ModuleBlock buffer(ks::tvk::ModuleAlloc(bytes));
  if (!buffer) return E_OUTOFMEMORY;
  ks::tvk::ThrowIfFailed(ReadWhole(stream.get(), static_cast<unsigned char*>(buffer.get()), bytes));
  stream.ReleaseAndClear();

  // The stream holds a template file: read it as one. The temporary file is
  // deleted and the buffer freed on every way out.
  TemporaryFile file;
  ks::tvk::ThrowIfFailed(file.CreateInTempFolder());
  ks::tvk::ThrowIfFailed(WriteBytesToFile(file.Path(), buffer.get(), bytes));
  buffer.reset();
  return LoadFromTemplateFile(file.Path());
}

HRESULT cGpibTarget::LoadFromTemplateFile(const char* file) {
  const OwnedTemplateDocument document(TemplateDocument_Create(0));
  if (!document) return E_OUTOFMEMORY;
  const int32_t read = TemplateDocument_ReadFile(document.get(), file);
  if (read == TPL_E_OPEN || read == TPL_E_READ) return PC_E_ACCESS;
  if (read < 0) return E_FAIL;
  const int32_t sections = TemplateDocument_SectionCount(document.get());
  if (sections < 0) return E_FAIL;
  for (int32_t i = 1; i <= sections; ++i) {
    const char* section = nullptr;
    if (!TemplateDocument_SectionName(document.get(), i, &section) || !section) break;
    if (!IsBoardSection(section)) continue;
    BoardTemplate record = FreshRecord();
    // Its answer is not examined: a record that keeps the "no board" mark
    // holds no board.
    GetBoardTemplate(section, &record, file);
    if (record.prop14 == kNoBoard) continue;
    ks::tvk::ThrowIfFailed(AddBoard(&record));
  }
  return S_OK;
}
