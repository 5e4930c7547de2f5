// The host objects that stand for a place of boards: the description of a
// system or file target, and the stream provider of a portable
// configuration with its streams.
//
// Slot numbering and placeholders as in StoreInterfaces.h.
#pragma once

#include <windows.h>

#include <cstdint>

// Answered by system and file targets. {CCB30EB2-E482-4EEE-95A4-58ED54B1E441}
inline constexpr IID IID_IOvsTargetDescription = {
    0xCCB30EB2, 0xE482, 0x4EEE, {0x95, 0xA4, 0x58, 0xED, 0x54, 0xB1, 0xE4, 0x41}};

// The kinds a target description answers.
inline constexpr int32_t kDescribedSystem = 1;
inline constexpr int32_t kDescribedFile = 3;

// Every text is a BSTR that the host allocates (SysAllocString, null
// allowed) and the caller frees with SysFreeString.
struct IOvsTargetDescription : IUnknown {
  // Slot 3: 1 for a system, 3 for a file.
  virtual HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) = 0;
  // Slot 4: the system's name; null for the local system.
  virtual HRESULT STDMETHODCALLTYPE GetSystemName(BSTR* name) = 0;
  // Slot 5: the file's path.
  virtual HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved7() { return E_NOTIMPL; }
  // Slot 8: the text that selects the system's configuration.
  virtual HRESULT STDMETHODCALLTYPE GetConfigurationText(BSTR* text) = 0;
};

struct IOvsStream;

// Answered by a stream target (a portable configuration).
// {AB05F541-8ACD-4B89-AA93-F0F0378B7131}
inline constexpr IID IID_IOvsStreamProvider = {
    0xAB05F541, 0x8ACD, 0x4B89, {0xAA, 0x93, 0xF0, 0xF0, 0x37, 0x8B, 0x71, 0x31}};

struct IOvsStreamProvider : IUnknown {
  // Slot 3: creates the stream to be written for `dataId`, with one
  // reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE Create(GUID dataId, IOvsStream** stream) = 0;
  // Slot 4: opens the stream stored for `dataId`, with one reference for the
  // caller; PC_E_CLASS_NOT_FOUND when none is stored.
  virtual HRESULT STDMETHODCALLTYPE Open(GUID dataId, IOvsStream** stream) = 0;
};

// Origins of IOvsStream::Seek.
inline constexpr uint32_t kStreamSeekStart = 0;
inline constexpr uint32_t kStreamSeekEnd = 2;

struct IOvsStream : IUnknown {
  // Slot 3: fills up to `bytes` of `buffer`; `read` receives the count.
  virtual HRESULT STDMETHODCALLTYPE Read(void* buffer, uint32_t bytes, uint32_t* read) = 0;
  // Slot 4: stores `bytes` of `buffer`; `written` receives the count.
  virtual HRESULT STDMETHODCALLTYPE Write(const void* buffer, uint32_t bytes,
                                          uint32_t* written) = 0;
  // Slot 5: moves to `offset` from `origin` (0 start, 2 end); `position`
  // receives the new position, so seeking to the end answers the size.
  virtual HRESULT STDMETHODCALLTYPE Seek(int64_t offset, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() { return E_NOTIMPL; }
  // Slot 7: makes the written bytes permanent.
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};
