// The host's objects that a copier calls while it describes items, reports
// conflicts and applies the user's choices: the description sink, the
// conflict sink, the list of resolved conflicts handed back, and the
// progress sink. Each records what it was given, answers IUnknown only, and
// passes every call through the library's test controls (HostControls.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/CopierInterfaces.h"
#include "host/ItemRecord.h"

namespace orvale {

using WideText = std::basic_string<WCHAR>;

// What the host keeps of an item record it was shown.
struct ItemSeen {
  std::optional<WideText> name;  // nullopt for a null name
  GUID itemId{};
  int32_t index = 0;
  GUID classId{};
  uint32_t extraCount = 0;
};
ItemSeen SeeItem(const HostItemRecord& record);

class DescriptionSink : public IpcDescriptionSink {
 public:
  struct Description {
    WideText label;
    bool sameLabelTwice = false;  // the second label was the same string
    HICON icon = nullptr;
    ItemSeen owner;
    int32_t reserved = 0;
  };

  // A new sink with one reference for the caller.
  static DescriptionSink* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Keeps a copy of the label and frees the string (given twice, freed once).
  HRESULT STDMETHODCALLTYPE Describe(BSTR label, HICON icon, const CKSIM* owner, BSTR sameLabel,
                                     int32_t reserved) override;

  std::vector<Description> descriptions;

 private:
  DescriptionSink();
  virtual ~DescriptionSink();
  std::atomic<ULONG> references_{1};
};

class ConflictSink : public IpcConflictSink {
 public:
  static ConflictSink* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Takes over the reference that comes with `conflict` (a null one is
  // recorded as null).
  HRESULT STDMETHODCALLTYPE Report(IpcConflict* conflict) override;

  // The conflicts reported, in order; the sink holds one reference to each
  // until it goes.
  std::vector<IpcConflict*> conflicts;

 private:
  ConflictSink();
  virtual ~ConflictSink();
  std::atomic<ULONG> references_{1};
};

// The resolved conflicts handed back to the copier, in order.
class ConflictList : public IpcConflictEnumerator {
 public:
  // A list over `conflicts` (each AddRefed; nulls are handed out as null)
  // with one reference for the caller.
  static ConflictList* Create(const std::vector<IpcConflict*>& conflicts);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  // `fetched` is required (E_POINTER for null).
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, IpcConflict** out, uint32_t* fetched) override;

 private:
  explicit ConflictList(const std::vector<IpcConflict*>& conflicts);
  virtual ~ConflictList();
  std::atomic<ULONG> references_{1};
  std::vector<IpcConflict*> conflicts_;
  size_t next_ = 0;
};

class ProgressSink : public IpcProgressSink {
 public:
  struct Step {
    ItemSeen source;
    std::optional<ItemSeen> destination;  // nullopt for a null destination item
  };

  static ProgressSink* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Applied(const CKSIM* source, const CKSIM* destination) override;

  std::vector<Step> steps;
  // Called after each step is recorded (a host may, for example, cancel the
  // operation from here).
  std::function<void(const Step&)> onStep;

 private:
  ProgressSink();
  virtual ~ProgressSink();
  std::atomic<ULONG> references_{1};
};

}  // namespace orvale
