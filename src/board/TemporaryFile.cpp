#include "TemporaryFile.h"

#include <cstring>

namespace {

constexpr char kPrefix[] = "gpib";

}  // namespace

HRESULT TemporaryFile::CreateIn(const char* folder) noexcept {
  owner_.reset();
  if (!folder) return E_FAIL;
  char name[MAX_PATH] = {};
  if (GetTempFileNameA(folder, kPrefix, 0, name) == 0) return E_FAIL;
  std::memcpy(name_, name, sizeof name_);
  name_[MAX_PATH - 1] = '\0';
  owner_.reset(name_);
  return S_OK;
}

HRESULT TemporaryFile::CreateInTempFolder() noexcept {
  char folder[MAX_PATH + 1] = {};
  // The length written, or the size needed when the folder does not fit.
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return E_FAIL;
  return CreateIn(folder);
}
