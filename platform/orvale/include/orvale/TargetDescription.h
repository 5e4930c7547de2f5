// The host's description of a place of boards: the live system of a name
// (none for the local system) with the text that selects its
// configuration, or a template file by its path. It answers IUnknown and
// the target-description interface; every text it hands out is a new
// SysAllocString string (null where it has none) for the caller to free.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "host/StoreStreams.h"

namespace orvale {

class TargetDescription : public IOvsTargetDescription {
 public:
  using Text = std::optional<std::basic_string<WCHAR>>;

  // Each answers a new object with one reference for the caller.
  // The live system `name` (nullopt for the local system) whose
  // configuration `configurationText` selects.
  static TargetDescription* ForSystem(Text name, Text configurationText);
  // The template file at `path`.
  static TargetDescription* ForFile(Text path);
  // The same, from a narrow path in the system's ANSI code page.
  static TargetDescription* ForFile(const char* path);
  // A description of any kind, with no texts, as a host may hand out for a
  // place that is none of the two.
  static TargetDescription* OfKind(int32_t kind);

  TargetDescription(const TargetDescription&) = delete;
  TargetDescription& operator=(const TargetDescription&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Out values are required (E_POINTER for null).
  HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) override;
  HRESULT STDMETHODCALLTYPE GetSystemName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* path) override;
  HRESULT STDMETHODCALLTYPE GetConfigurationText(BSTR* text) override;

 private:
  TargetDescription(int32_t kind, Text name, Text path, Text configurationText);
  virtual ~TargetDescription();

  std::atomic<ULONG> references_{1};
  int32_t kind_;
  Text name_;
  Text path_;
  Text configurationText_;
};

}  // namespace orvale
