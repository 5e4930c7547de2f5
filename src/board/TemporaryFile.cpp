#include "TemporaryFile.h"

#include <cstring>

namespace {

constexpr char kPrefix[] = "gpib";

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

}  // namespace

HRESULT TemporaryFile::CreateIn(const char* folder) noexcept {
  owner_.reset();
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

HRESULT TemporaryFile::CreateBeside(const char* neighbour) noexcept {
  if (!neighbour) return E_FAIL;
  size_t cut = std::strlen(neighbour);
  while (cut > 0 && !IsSeparator(neighbour[cut - 1])) --cut;
  if (cut == 0) return CreateIn(".");
  if (cut >= MAX_PATH) return E_FAIL;
  char folder[MAX_PATH] = {};
  std::memcpy(folder, neighbour, cut);
  return CreateIn(folder);
}
