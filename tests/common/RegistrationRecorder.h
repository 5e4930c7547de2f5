// The host's registration objects as test doubles: a registrar and a
// provider host object that record every call with its exact arguments,
// and the provider's optional naming interface, which it may refuse.
// They live on the test's stack or in a ModuleHost; their counts show
// whether the module kept or leaked a reference.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/RegistrationInterfaces.h"
#include "support/WideText.h"

namespace ks::testing {

// What was called, in order: "extension", "itemClass", "provider",
// "query", "name".
using CallLog = std::vector<std::string>;

// Counting shared by the three doubles; they are never deleted by Release.
template <typename I>
class RecordingObject : public I {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--count); }
  // The test holds one reference.
  long count = 1;
  // What every recorded call answers.
  HRESULT answer = S_OK;
};

class RecordingRegistrar : public RecordingObject<IpcRegistrar> {
 public:
  struct Extension {
    ks::tvk::WideString text;
    int32_t a, b, c;
  };

  explicit RecordingRegistrar(CallLog& log) : log_(log) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RegisterExtension(const WCHAR* extension, int32_t a, int32_t b,
                                              int32_t c) override {
    log_.push_back("extension");
    extensions.push_back({extension ? extension : WSTR("(null)"), a, b, c});
    return answer;
  }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE RegisterItemClass(GUID itemClass) override {
    log_.push_back("itemClass");
    itemClasses.push_back(itemClass);
    return answer;
  }

  std::vector<Extension> extensions;
  std::vector<GUID> itemClasses;

 private:
  HRESULT Unexpected() {
    log_.push_back("unexpected registrar slot");
    return E_NOTIMPL;
  }
  CallLog& log_;
};

class RecordingNaming : public RecordingObject<IpcProviderNaming> {
 public:
  explicit RecordingNaming(CallLog& log) : log_(log) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved7() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE Reserved8() override { return Unexpected(); }
  HRESULT STDMETHODCALLTYPE SetLowerCaseName(const WCHAR* name) override {
    log_.push_back("name");
    names.push_back(name ? name : WSTR("(null)"));
    return answer;
  }

  std::vector<ks::tvk::WideString> names;

 private:
  HRESULT Unexpected() {
    log_.push_back("unexpected naming slot");
    return E_NOTIMPL;
  }
  CallLog& log_;
};

class RecordingProvider : public RecordingObject<IpcProviderHost> {
 public:
  struct Registration {
    GUID dataId;
    GUID providerId;
    ks::tvk::WideString name;
    HICON icon;
    ks::tvk::WideString version;
  };

  // `naming` null: the provider refuses the optional interface.
  RecordingProvider(CallLog& log, RecordingNaming* naming) : log_(log), naming_(naming) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    log_.push_back("query");
    queries.push_back(iid);
    *out = nullptr;
    if (naming_ && iid == IID_IpcProviderNaming) {
      naming_->AddRef();
      *out = static_cast<IpcProviderNaming*>(naming_);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RegisterProvider(GUID dataId, GUID providerId, const WCHAR* name,
                                             HICON icon, const WCHAR* version) override {
    log_.push_back("provider");
    registrations.push_back({dataId, providerId, name ? name : WSTR("(null)"), icon,
                             version ? version : WSTR("(null)")});
    return answer;
  }

  std::vector<GUID> queries;
  std::vector<Registration> registrations;

 private:
  CallLog& log_;
  RecordingNaming* naming_;
};

}  // namespace ks::testing
