// A stream of bytes in memory with a position: reads, writes (growing the
// stream), seeks from the start, the position or the end, and commits what
// it holds to its provider under its data identifier (when it has one).
#pragma once

#include "hostkit/Held.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/StoreStreams.h"

namespace orvale {

class StreamProvider;

class MemoryStream : public IOvsStream {
 public:
  // A new stream holding `bytes` at position 0, with one reference for the
  // caller. With a provider (which it keeps a reference to), Commit stores
  // its bytes there under `dataId`; without one, Commit keeps nothing.
  static MemoryStream* Create(std::vector<unsigned char> bytes, StreamProvider* provider = nullptr,
                              const GUID& dataId = GUID{});

  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // The counts and the position are required out values (E_POINTER for
  // null). Read answers S_FALSE when it delivered fewer bytes than asked.
  HRESULT STDMETHODCALLTYPE Read(void* buffer, uint32_t bytes, uint32_t* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, uint32_t bytes, uint32_t* written) override;
  // Origins 0 (start), 1 (position), 2 (end); a position before the start
  // is E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE Seek(int64_t offset, uint32_t origin, uint64_t* position) override;
  HRESULT STDMETHODCALLTYPE Commit() override;

  // What the stream holds now.
  const std::vector<unsigned char>& Contents() const { return bytes_; }

 private:
  MemoryStream(std::vector<unsigned char> bytes, StreamProvider* provider, const GUID& dataId);
  virtual ~MemoryStream();

  std::atomic<ULONG> references_{1};
  std::vector<unsigned char> bytes_;
  uint64_t position_ = 0;
  hostkit::Held<StreamProvider> provider_;  // AddRefed
  GUID dataId_;
};

}  // namespace orvale
