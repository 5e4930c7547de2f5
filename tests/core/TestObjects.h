// Small component classes on the framework, shaped like the module's own:
// a one-interface class, and a two-interface class whose second interface
// extends the first and whose map chains to its base class's map.
#pragma once

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "MakeObject.h"
#include "core/ComObject.h"
#include "core/ComObjectRoot.h"
#include "core/InterfaceMap.h"

// {5A3D0C11-7E42-4B7A-9B1E-2C6F0D9A1001}
inline const IID IID_ITestWidget = {
    0x5A3D0C11, 0x7E42, 0x4B7A, {0x9B, 0x1E, 0x2C, 0x6F, 0x0D, 0x9A, 0x10, 0x01}};
// {5A3D0C11-7E42-4B7A-9B1E-2C6F0D9A1002}
inline const IID IID_IBaseThing = {
    0x5A3D0C11, 0x7E42, 0x4B7A, {0x9B, 0x1E, 0x2C, 0x6F, 0x0D, 0x9A, 0x10, 0x02}};
// {5A3D0C11-7E42-4B7A-9B1E-2C6F0D9A1003}
inline const IID IID_IMoreThing = {
    0x5A3D0C11, 0x7E42, 0x4B7A, {0x9B, 0x1E, 0x2C, 0x6F, 0x0D, 0x9A, 0x10, 0x03}};
// {5A3D0C11-7E42-4B7A-9B1E-2C6F0D9A10FF}: answered by nothing.
inline const IID IID_INobody = {
    0x5A3D0C11, 0x7E42, 0x4B7A, {0x9B, 0x1E, 0x2C, 0x6F, 0x0D, 0x9A, 0x10, 0xFF}};

struct ITestWidget : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Ping(int32_t value, int32_t* answer) = 0;  // slot 3
  virtual HRESULT STDMETHODCALLTYPE Count(int32_t* count) = 0;                 // slot 4
};

struct IBaseThing : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Name(int32_t* name) = 0;  // slot 3
};

struct IMoreThing : IBaseThing {
  virtual HRESULT STDMETHODCALLTYPE Extra(int32_t a, int32_t b, int32_t* sum) = 0;  // slot 4
};

// Observations made while objects are destroyed.
struct Destructions {
  static inline std::atomic<int> count{0};
  static inline LONG lastRefCount = -99;
};

class CTestWidget : public CKSComObjectRootEx<CKSComMultiThreadModelNoCS>, public ITestWidget {
 public:
  // A widget whose construction throws, to test creation's clean-up.
  static inline bool throwInConstructor = false;

  CTestWidget() {
    if (throwInConstructor) throw std::runtime_error("construction refused");
  }
  virtual ~CTestWidget() {
    ++Destructions::count;
    Destructions::lastRefCount = refCount;
  }

  HRESULT STDMETHODCALLTYPE Ping(int32_t value, int32_t* answer) override {
    *answer = value + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Count(int32_t* count) override {
    *count = refCount;
    return S_OK;
  }

  static const InterfaceMapEntry* GetInterfaceMap() {
    static const InterfaceMapEntry map[] = {
        OffsetEntry(IID_ITestWidget, InterfaceOffset<ITestWidget, CTestWidget>()),
        EndEntry(),
    };
    return map;
  }
};

class CBaseThing : public CKSComObjectRootEx<CKSComMultiThreadModelNoCS>, public IBaseThing {
 public:
  virtual ~CBaseThing() { ++Destructions::count; }

  HRESULT STDMETHODCALLTYPE Name(int32_t* name) override {
    *name = 7;
    return S_OK;
  }

  static const InterfaceMapEntry* GetInterfaceMap() {
    static const InterfaceMapEntry map[] = {
        OffsetEntry(IID_IBaseThing, InterfaceOffset<IBaseThing, CBaseThing>()),
        EndEntry(),
    };
    return map;
  }
};

class CMoreThing : public CBaseThing, public IMoreThing {
 public:
  // One final overrider for the operation in both tables.
  HRESULT STDMETHODCALLTYPE Name(int32_t* name) override { return CBaseThing::Name(name); }
  HRESULT STDMETHODCALLTYPE Extra(int32_t a, int32_t b, int32_t* sum) override {
    *sum = a + b;
    return S_OK;
  }

  static const InterfaceMapEntry* GetInterfaceMap() {
    static const ChainData base{static_cast<int32_t>(InterfaceOffset<CBaseThing, CMoreThing>()),
                                &CBaseThing::GetInterfaceMap};
    static const InterfaceMapEntry map[] = {
        OffsetEntry(IID_IMoreThing, InterfaceOffset<IMoreThing, CMoreThing>()),
        ChainEntry(base),
        EndEntry(),
    };
    return map;
  }
};
