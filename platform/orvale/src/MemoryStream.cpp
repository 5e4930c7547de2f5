/*
 * Implements a seekable stream over a byte vector of its own. Reads and writes share one position
 * and touch only that vector; Commit copies the bytes to the provider under the stream's
 * identifier, and without it they are lost with the last Release. Each stream method runs the call
 * gate before its work, so an armed failure leaves bytes and position unchanged.
 */
#include "orvale/MemoryStream.h"

#include <cstring>
#include <limits>

#include "CallGate.h"
#include "orvale/StreamProvider.h"

namespace orvale {

MemoryStream* MemoryStream::Create(std::vector<unsigned char> bytes, StreamProvider* provider,
                                   const GUID& dataId) {
  return new MemoryStream(std::move(bytes), provider, dataId);
}

MemoryStream::MemoryStream(std::vector<unsigned char> bytes, StreamProvider* provider,
                           const GUID& dataId)
    : bytes_(std::move(bytes)), dataId_(dataId) {
  // Attach adds no reference, so the stream takes its own first.
  if (provider) provider->AddRef();
  provider_ = hostkit::Held<StreamProvider>::Attach(provider);
  detail::CountObject(+1);
}

MemoryStream::~MemoryStream() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE MemoryStream::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (detail::SameGuid(iid, IID_IUnknown)) {
    *out = static_cast<IOvsStream*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE MemoryStream::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE MemoryStream::Release() {
  // Kept in a local because the members are gone after the delete.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Read(void* buffer, uint32_t bytes, uint32_t* read) {
  if (!read) return E_POINTER;
  *read = 0;
  if (auto failed = detail::Enter(HostCall::Read)) return *failed;
  if (!buffer && bytes != 0) return E_POINTER;
  // Seek may leave the position past the end, where the plain subtraction would wrap round to a
  // huge count.
  const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  const uint32_t delivered = available < bytes ? static_cast<uint32_t>(available) : bytes;
  if (delivered != 0) std::memcpy(buffer, bytes_.data() + position_, delivered);
  position_ += delivered;
  *read = delivered;
  // S_FALSE marks a short read: with 5 bytes, position 3 and 4 requested, 2 are delivered. Asking
  // for 0 bytes gives S_OK even at the end.
  return delivered == bytes ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Write(const void* buffer, uint32_t bytes,
                                              uint32_t* written) {
  if (!written) return E_POINTER;
  *written = 0;
  if (auto failed = detail::Enter(HostCall::Write)) return *failed;
  if (!buffer && bytes != 0) return E_POINTER;
  if (bytes == 0) return S_OK;
  const uint64_t end = position_ + bytes;
  if (end > std::numeric_limits<size_t>::max() / 2) return E_OUTOFMEMORY;
  // Growing fills any gap with zeros: with 10 bytes, a write of 3 at position 12 makes 15, and
  // bytes 10 and 11 are zero.
  if (end > bytes_.size()) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, buffer, bytes);
  position_ = end;
  *written = bytes;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Seek(int64_t offset, uint32_t origin, uint64_t* position) {
  if (!position) return E_POINTER;
  *position = 0;
  if (auto failed = detail::Enter(HostCall::Seek)) return *failed;
  int64_t base = 0;
  switch (origin) {
    case kStreamSeekStart: base = 0; break;
    case 1: base = static_cast<int64_t>(position_); break;
    case kStreamSeekEnd: base = static_cast<int64_t>(bytes_.size()); break;
    default: return E_INVALIDARG;
  }
  // The base is not negative, so only a positive offset can overflow; that is tested by
  // subtraction, before the sum is formed. With 10 bytes, -3 from the end gives 7, while -11 is
  // refused and the position stays.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
    return E_INVALIDARG;
  position_ = static_cast<uint64_t>(base + offset);
  *position = position_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Commit() {
  if (auto failed = detail::Enter(HostCall::Commit)) return *failed;
  // The provider gets a copy, so later writes need another Commit. A stream without a provider
  // succeeds and stores nothing.
  if (provider_) provider_->Store(dataId_, bytes_);
  return S_OK;
}

}  // namespace orvale
