/*
 * Keeps committed streams in memory, keyed by GUID, and hands out MemoryStream objects to read and
 * write them. Create starts an empty stream and Open starts one with a copy of the stored bytes;
 * either reaches the store again only through its Commit, which calls Store. A mutex guards the
 * map, and what leaves it is copied.
 */
#include "orvale/StreamProvider.h"

#include <cstring>

#include "CallGate.h"
#include "orvale/MemoryStream.h"

namespace orvale {

StreamProvider* StreamProvider::Create() { return new StreamProvider(); }

StreamProvider::StreamProvider() { detail::CountObject(+1); }

StreamProvider::~StreamProvider() { detail::CountObject(-1); }

// Compares the raw bytes, which gives the map a consistent order but not that of the GUID texts.
bool StreamProvider::GuidLess::operator()(const GUID& a, const GUID& b) const {
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

HRESULT STDMETHODCALLTYPE StreamProvider::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (detail::SameGuid(iid, IID_IUnknown) || detail::SameGuid(iid, IID_IOvsStreamProvider)) {
    *out = static_cast<IOvsStreamProvider*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE StreamProvider::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE StreamProvider::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// Does not touch the store: an entry already there stays until the new stream is committed. A null
// pointer is refused before the call is counted.
HRESULT STDMETHODCALLTYPE StreamProvider::Create(GUID dataId, IOvsStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (auto failed = detail::Enter(HostCall::CreateStream)) return *failed;
  *stream = MemoryStream::Create(Bytes(), this, dataId);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamProvider::Open(GUID dataId, IOvsStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (auto failed = detail::Enter(HostCall::OpenStream)) return *failed;
  std::optional<Bytes> bytes = Stored(dataId);
  // Only a missing entry counts as absent; a stored stream of zero bytes opens normally.
  if (!bytes) return kNoStreamStored;
  *stream = MemoryStream::Create(std::move(*bytes), this, dataId);
  return S_OK;
}

std::optional<Bytes> StreamProvider::Stored(const GUID& dataId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = stored_.find(dataId);
  if (found == stored_.end()) return std::nullopt;
  return found->second;
}

void StreamProvider::Store(const GUID& dataId, Bytes bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the whole entry or adds a new one; streams already open keep the bytes they were
  // given.
  stored_[dataId] = std::move(bytes);
}

void StreamProvider::Remove(const GUID& dataId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown identifier is ignored. A stream still open can bring the entry back by committing.
  stored_.erase(dataId);
}

std::vector<std::pair<GUID, Bytes>> StreamProvider::StoredStreams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied in full under the lock, so the caller can go through the snapshot while others store or
  // remove.
  return std::vector<std::pair<GUID, Bytes>>(stored_.begin(), stored_.end());
}

}  // namespace orvale
