/*
 * Drives one copy through the copier's interface in a fixed order, each step running only while
 * the status is still a success. The listed records stay in Items until the function returns,
 * since the conflict queries point into them. Whatever the outcome, once a copier exists it is
 * closed and every object is released.
 */
#include "CopyOperation.h"

#include <vector>

#include "host/ItemRecord.h"
#include "orvale/CopierSinks.h"

namespace ks::bench {
namespace {

// The records a listing handed out; the host frees what each holds.
class Items {
 public:
  ~Items() {
    for (HostItemRecord& record : records) {
      SysFreeString(record.name);
      CoTaskMemFree(record.extra);
    }
  }
  // Every record of `listing`, in order.
  void Drain(IEnumKSIM* listing) {
    for (;;) {
      HostItemRecord record{};
      record.cbSize = kItemRecordSize;
      uint32_t fetched = 0;
      const HRESULT status = listing->Next(1, reinterpret_cast<CKSIM*>(&record), &fetched);
      if (status != S_OK || fetched != 1) {
        // This record never reaches `records`, so the destructor would miss anything it holds;
        // freeing null is harmless.
        SysFreeString(record.name);
        CoTaskMemFree(record.extra);
        return;
      }
      records.push_back(record);
    }
  }
  std::vector<HostItemRecord> records;
};

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

HRESULT RunCopy(IpcExpert3* expert, IUnknown* source, IUnknown* destination, size_t* count) {
  IpcCopier3* copier = nullptr;
  void* reserved = nullptr;
  HRESULT status = expert->CreateCopier(source, 0, &copier, &reserved);
  if (FAILED(status)) return status;
  IEnumKSIM* listing = nullptr;
  orvale::ConflictSink* conflicts = orvale::ConflictSink::Create();
  orvale::ConflictList* resolved = nullptr;
  Items items;
  BSTR message = nullptr;
  status = copier->SetDestination(destination, &message);
  SysFreeString(message);
  if (SUCCEEDED(status)) status = copier->ListItems(&listing);
  if (SUCCEEDED(status)) {
    items.Drain(listing);
    for (const HostItemRecord& record : items.records) {
      // The same sink goes into every call, so it gathers the conflicts of all items before the
      // list is made from it.
      status = copier->GetConflicts(reinterpret_cast<const CKSIM*>(&record), conflicts);
      if (FAILED(status)) break;
    }
  }
  if (SUCCEEDED(status)) {
    resolved = orvale::ConflictList::Create(conflicts->conflicts);
    status = copier->ApplyChoices(listing, resolved, 0, nullptr, 0);
  }
  if (SUCCEEDED(status)) status = copier->Save(0, 0);
  // Close runs after a failure too, but its status is returned only if all earlier steps
  // succeeded.
  const HRESULT closed = copier->Close();
  if (SUCCEEDED(status)) status = closed;
  if (count) *count = items.records.size();
  Release(resolved);
  Release(conflicts);
  Release(listing);
  Release(copier);
  return status;
}

}  // namespace ks::bench
