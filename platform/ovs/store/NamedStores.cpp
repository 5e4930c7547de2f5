/*
 * Resolves a configuration text to a store: after kMemoryStorePrefix it is a name in a
 * process-wide map, otherwise the path of a file. MemoryStoreNamed enters names and OpenStore only
 * looks them up, so an in-memory store has to be named before it can be opened. One mutex guards
 * the map.
 */
#include "ovs/NamedStores.h"

#include <cstring>
#include <map>
#include <mutex>

#include "LastError.h"
#include "hostkit/Utf8.h"

namespace ovs {

namespace {

std::mutex& Guard() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Store>& Registered() {
  static std::map<std::string, Store> stores;
  return stores;
}

// A path as the system's narrow file functions take it: the ANSI code
// page on Windows, UTF-8 elsewhere.
std::string NarrowPath(const Text& text) {
#if defined(_WIN32)
  if (text.empty()) return std::string();
  // The first call only measures. The length is passed explicitly, so no terminator is counted or
  // written.
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], size,
                        nullptr, nullptr);
  return narrow;
#else
  return hostkit::Utf8FromUtf16(text);
#endif
}

}  // namespace

Store MemoryStoreNamed(const std::string& name) {
  std::lock_guard<std::mutex> lock(Guard());
  // An unknown name gets a new, empty store. The handle returned shares its state with the one in
  // the map, so changes through either show in both.
  return Registered()[name];
}

void ForgetMemoryStore(const std::string& name) {
  std::lock_guard<std::mutex> lock(Guard());
  Registered().erase(name);
}

HRESULT OpenStore(const WCHAR* text, Store* out) {
  ClearLastErrorMessage();
  if (!out) return E_POINTER;
  if (!text || !*text) {
    SetLastErrorMessage("no store named: the configuration text is empty");
    return E_INVALIDARG;
  }
  const Text whole(text);
  const size_t prefix = std::strlen(kMemoryStorePrefix);
  const std::string utf8 = hostkit::Utf8FromUtf16(whole);
  if (utf8.compare(0, prefix, kMemoryStorePrefix) == 0) {
    const std::string name = utf8.substr(prefix);
    std::lock_guard<std::mutex> lock(Guard());
    const auto found = Registered().find(name);
    if (found == Registered().end()) {
      SetLastErrorMessage(utf8 + ": no in-memory store of that name");
      return kStoreNotFound;
    }
    *out = found->second;
    return S_OK;
  }
  return Store::OpenFile(NarrowPath(whole), out);
}

}  // namespace ovs
