/*
 * Reference-counted COM objects around a copy: three sinks record the descriptions, conflicts and
 * applied steps reported to them in members that can be read afterwards, and a list plays given
 * conflicts back. The reporting and enumerating calls pass detail::Enter, which can make them fail
 * with a status of its choice; strings and references handed over are still taken care of then.
 * Each object counts itself in and out with CountObject and deletes itself when its last reference
 * goes.
 */
#include "orvale/CopierSinks.h"

#include "CallGate.h"

namespace orvale {

namespace {

// The QueryInterface of objects that answer IUnknown only.
template <typename Object>
HRESULT AnswerUnknown(Object* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // Only IUnknown is answered: asking for a sink's own interface gets E_NOINTERFACE and a null
  // pointer.
  if (!detail::SameGuid(iid, IID_IUnknown)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  object->AddRef();
  *out = static_cast<IUnknown*>(object);
  return S_OK;
}

const HostItemRecord* View(const CKSIM* record) {
  // Nothing is converted: both record types must have the same layout, or the fields would be
  // misread.
  return reinterpret_cast<const HostItemRecord*>(record);
}

}  // namespace

ItemSeen SeeItem(const HostItemRecord& record) {
  ItemSeen seen;
  // The length comes from the BSTR itself, not from a search for a closing zero. A null name
  // leaves seen.name at its default.
  if (record.name) seen.name = WideText(record.name, SysStringLen(record.name));
  seen.itemId = record.itemId;
  seen.index = record.index;
  seen.classId = record.classId;
  seen.extraCount = record.extraCount;
  return seen;
}

// DescriptionSink

DescriptionSink* DescriptionSink::Create() { return new DescriptionSink(); }
DescriptionSink::DescriptionSink() { detail::CountObject(+1); }
DescriptionSink::~DescriptionSink() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE DescriptionSink::QueryInterface(REFIID iid, void** out) {
  return AnswerUnknown(this, iid, out);
}
ULONG STDMETHODCALLTYPE DescriptionSink::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE DescriptionSink::Release() {
  // left is a copy because the object may be gone when it is returned.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE DescriptionSink::Describe(BSTR label, HICON icon, const CKSIM* owner,
                                                    BSTR sameLabel, int32_t reserved) {
  // The label is the sink's whatever it answers.
  const auto freeLabels = [&] {
    SysFreeString(label);
    // One string may be passed for both, and it must not be freed twice.
    if (sameLabel != label) SysFreeString(sameLabel);
  };
  if (auto failed = detail::Enter(HostCall::Describe)) {
    freeLabels();
    return *failed;
  }
  Description description;
  if (label) description.label = WideText(label, SysStringLen(label));
  // Compares pointers, not texts: equal labels in two allocations give false.
  description.sameLabelTwice = sameLabel == label;
  description.icon = icon;
  if (owner) description.owner = SeeItem(*View(owner));
  description.reserved = reserved;
  descriptions.push_back(std::move(description));
  freeLabels();
  return S_OK;
}

// ConflictSink

ConflictSink* ConflictSink::Create() { return new ConflictSink(); }
ConflictSink::ConflictSink() { detail::CountObject(+1); }
ConflictSink::~ConflictSink() {
  for (IpcConflict* conflict : conflicts)
    if (conflict) conflict->Release();
  detail::CountObject(-1);
}

HRESULT STDMETHODCALLTYPE ConflictSink::QueryInterface(REFIID iid, void** out) {
  return AnswerUnknown(this, iid, out);
}
ULONG STDMETHODCALLTYPE ConflictSink::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE ConflictSink::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ConflictSink::Report(IpcConflict* conflict) {
  // The reference that comes with the conflict is the sink's either way.
  conflicts.push_back(conflict);
  // The conflict is stored before this test, so the destructor releases its reference even when
  // the call fails. No AddRef is made, as the caller's reference is taken over.
  if (auto failed = detail::Enter(HostCall::ReportConflict)) return *failed;
  return S_OK;
}

// ConflictList

ConflictList* ConflictList::Create(const std::vector<IpcConflict*>& conflicts) {
  return new ConflictList(conflicts);
}
// Takes references of its own, so the list stays valid after the caller releases its conflicts.
ConflictList::ConflictList(const std::vector<IpcConflict*>& conflicts) : conflicts_(conflicts) {
  for (IpcConflict* conflict : conflicts_)
    if (conflict) conflict->AddRef();
  detail::CountObject(+1);
}
ConflictList::~ConflictList() {
  for (IpcConflict* conflict : conflicts_)
    if (conflict) conflict->Release();
  detail::CountObject(-1);
}

HRESULT STDMETHODCALLTYPE ConflictList::QueryInterface(REFIID iid, void** out) {
  return AnswerUnknown(this, iid, out);
}
ULONG STDMETHODCALLTYPE ConflictList::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE ConflictList::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ConflictList::Reset() {
  if (auto failed = detail::Enter(HostCall::ResetConflicts)) return *failed;
  next_ = 0;
  return S_OK;
}

// Hands out the next conflicts, each with a reference for the caller to release. With three left,
// a count of five sets fetched to 3 and returns S_FALSE; later calls fetch 0 until Reset.
HRESULT STDMETHODCALLTYPE ConflictList::Next(uint32_t count, IpcConflict** out, uint32_t* fetched) {
  if (!fetched) return E_POINTER;
  *fetched = 0;
  if (out)
    for (uint32_t i = 0; i < count; ++i) out[i] = nullptr;
  // The outputs are cleared before this test, so a failed call leaves no stale pointers, and next_
  // has not moved.
  if (auto failed = detail::Enter(HostCall::NextConflict)) return *failed;
  // A null out is accepted for a count of zero, which gives S_OK.
  if (!out && count > 0) return E_POINTER;
  uint32_t delivered = 0;
  while (delivered < count && next_ < conflicts_.size()) {
    IpcConflict* conflict = conflicts_[next_++];
    if (conflict) conflict->AddRef();
    out[delivered++] = conflict;
  }
  *fetched = delivered;
  return delivered == count ? S_OK : S_FALSE;
}

// ProgressSink

ProgressSink* ProgressSink::Create() { return new ProgressSink(); }
ProgressSink::ProgressSink() { detail::CountObject(+1); }
ProgressSink::~ProgressSink() { detail::CountObject(-1); }

HRESULT STDMETHODCALLTYPE ProgressSink::QueryInterface(REFIID iid, void** out) {
  return AnswerUnknown(this, iid, out);
}
ULONG STDMETHODCALLTYPE ProgressSink::AddRef() { return ++references_; }
ULONG STDMETHODCALLTYPE ProgressSink::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ProgressSink::Applied(const CKSIM* source, const CKSIM* destination) {
  if (auto failed = detail::Enter(HostCall::Applied)) return *failed;
  Step step;
  if (source) step.source = SeeItem(*View(source));
  if (destination) step.destination = SeeItem(*View(destination));
  steps.push_back(std::move(step));
  // The step is recorded before onStep runs, so steps already holds it during the callback.
  if (onStep) onStep(steps.back());
  return S_OK;
}

}  // namespace orvale
