// The copier: carries one copy operation of board settings from a source to
// a destination. The expert creates it for a source (opened and loaded by
// Init); the host names the destination, lists the items (one per source
// board, paired with the destination's boards), asks for their
// descriptions and conflicts, hands back the user's choices to be applied,
// has the destination saved and closes the copier.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "board/cGpibTarget.h"
#include "collections/CKSIM.h"
#include "collections/ConflictChoiceList.h"
#include "copier/BoardMatching.h"
#include "core/ComObjectRoot.h"
#include "core/InterfaceHolder.h"
#include "core/InterfaceMap.h"
#include "host/CopierInterfaces.h"

class cGpibCopier : public virtual CKSComObjectRootEx<CKSComMultiThreadModelNoCS>,
                    public IpcCopier3 {
 public:
  cGpibCopier() = default;
  // Drops the destination's choices, clears the own item, then destroys the
  // destination and the source. Does not finalise the configuration
  // services: only Close does.
  virtual ~cGpibCopier() { ForgetDestinationChoices(); }

  // Opens the source for reading and loads it; fills the own item. Called
  // once, by the expert's CreateCopier.
  HRESULT Init(IUnknown* sourceObject, uint32_t copierOptions) noexcept;

  // Releases both targets' configuration objects, then finalises the
  // configuration services if this copier initialised them: the
  // finalisation may unload the library that made the configurations.
  void FinishServices() noexcept;

  // IpcCopier3. No exception leaves any of them.
  HRESULT STDMETHODCALLTYPE ListItems(IEnumKSIM** out) noexcept override;
  HRESULT STDMETHODCALLTYPE DescribeItem(const CKSIM* item, IUnknown* sink) noexcept override;
  HRESULT STDMETHODCALLTYPE SetDestination(IUnknown* destinationObject,
                                           BSTR* message) noexcept override;
  HRESULT STDMETHODCALLTYPE GetConflicts(const CKSIM* item, IUnknown* sink) noexcept override;
  HRESULT STDMETHODCALLTYPE Reload(uint32_t flags) noexcept override;
  HRESULT STDMETHODCALLTYPE ApplyChoices(IEnumKSIM* items, IUnknown* conflicts, int32_t,
                                         IUnknown* progress, int32_t) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(int32_t, int32_t) noexcept override;
  HRESULT STDMETHODCALLTYPE Slot10(int32_t, int32_t) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Slot11(int32_t, int32_t, int32_t) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Slot12(int32_t, int32_t, int32_t) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Slot13(int32_t, int32_t, int32_t, int32_t) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Slot14(int32_t, int32_t) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Cancel() noexcept override;
  HRESULT STDMETHODCALLTYPE Close() noexcept override;

  static const InterfaceMapEntry* GetInterfaceMap();

  // One pass of the pairing cascade with `rule`: each unpaired source board,
  // in order, takes the first unpaired destination board the rule accepts.
  // True when nothing is left to pair.
  bool MatchPass(MatchRule rule);

  // The fields, in order.
  cGpibTarget source;
  cGpibTarget destination;
  // Stands for the copier's source as a whole; handed with every
  // description.
  CKSIM ownItem;
  // Set by Cancel, possibly from another thread; never cleared.
  std::atomic<bool> cancelled{false};
  // The options of CreateCopier; only kKeepDestinationUnloaded is read.
  uint32_t options = 0;
  // This copier initialised the configuration services (cleared by Close).
  bool servicesInitialised = false;
  // One choice per destination board, made by the first GetConflicts and
  // shared by every conflict it reports; dropped whenever the destination's
  // boards may change. Null when not made.
  InterfaceHolder<ConflictChoiceList> destinationChoices;

 private:
  void FillOwnItem();
  // The destination's boards as choices, made when not made yet.
  ConflictChoiceList* DestinationChoices();
  void ForgetDestinationChoices() noexcept;
  HRESULT ApplyItems(IEnumKSIM* items, IpcProgressSink* progress);
  HRESULT ApplyConflicts(IpcConflictEnumerator* conflicts, IpcProgressSink* progress);
};

static_assert(sizeof(std::atomic<bool>) == 1, "the cancel flag stays one byte");
