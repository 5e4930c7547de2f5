// The host's portable configuration as a stream provider: it keeps one
// stream of bytes per data identifier in memory. Open hands out a stream
// over what is stored (PC_E_CLASS_NOT_FOUND when nothing is); Create hands
// out a new empty stream; what either stream commits becomes what is stored
// under its identifier.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/StoreStreams.h"

namespace orvale {

// The provider's answer to Open when it stores nothing for the identifier.
inline constexpr HRESULT kNoStreamStored = static_cast<HRESULT>(0x80040406u);

using Bytes = std::vector<unsigned char>;

class StreamProvider : public IOvsStreamProvider {
 public:
  // A new, empty provider with one reference for the caller.
  static StreamProvider* Create();

  StreamProvider(const StreamProvider&) = delete;
  StreamProvider& operator=(const StreamProvider&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Out streams carry one reference for the caller (out value required).
  HRESULT STDMETHODCALLTYPE Create(GUID dataId, IOvsStream** stream) override;
  HRESULT STDMETHODCALLTYPE Open(GUID dataId, IOvsStream** stream) override;

  // What is stored under `dataId`, or nullopt.
  std::optional<Bytes> Stored(const GUID& dataId) const;
  void Store(const GUID& dataId, Bytes bytes);
  void Remove(const GUID& dataId);
  // Every stored stream with its identifier, in identifier byte order.
  std::vector<std::pair<GUID, Bytes>> StoredStreams() const;

 private:
  StreamProvider();
  virtual ~StreamProvider();

  struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
  };

  std::atomic<ULONG> references_{1};
  mutable std::mutex mutex_;
  std::map<GUID, Bytes, GuidLess> stored_;
};

}  // namespace orvale
