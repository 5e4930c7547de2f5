/*
 * Serves the COM task memory, BSTR and local memory calls from one shared block allocator. A BSTR
 * pointer stands behind its length field, so the string functions step back to that field to read
 * the length or to free the block, while the other calls pass block addresses through unchanged.
 */
#include <cstring>
#include <limits>

#include "allocator.h"
#include "ks_posix/errors.h"
#include "ks_posix/memory.h"

using ksposix::AllocateBlock;
using ksposix::FreeBlock;
using ksposix::ReallocateBlock;

KSPOSIX_API LPVOID CoTaskMemAlloc(SIZE_T bytes) { return AllocateBlock(bytes); }

KSPOSIX_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) {
  // Size zero frees the block, so the null returned here is no failure and the old pointer is
  // gone.
  if (block && bytes == 0) {
    FreeBlock(block);
    return nullptr;
  }
  return ReallocateBlock(block, bytes);
}

KSPOSIX_API void CoTaskMemFree(LPVOID block) { FreeBlock(block); }

namespace {

// Header of a BSTR block: the byte length stands just before the units.
constexpr size_t kLengthBytes = sizeof(uint32_t);

// Valid only for a non-null pointer made by SysAllocStringLen.
uint32_t* LengthField(BSTR text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kLengthBytes);
}

}  // namespace

KSPOSIX_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte length must fit the 32-bit field.
  if (length > (std::numeric_limits<uint32_t>::max() - kLengthBytes - 2) / sizeof(OLECHAR))
    return nullptr;
  const size_t bytes = size_t{length} * sizeof(OLECHAR);
  // With two-byte units, "ab" takes 4 + 4 + 2 = 10 bytes: the field holds 4, and the result points
  // at offset 4.
  char* block = static_cast<char*>(AllocateBlock(kLengthBytes + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const uint32_t byteLength = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byteLength, kLengthBytes);
  BSTR result = reinterpret_cast<BSTR>(block + kLengthBytes);
  if (text)
    std::memcpy(result, text, bytes);
  else
    std::memset(result, 0, bytes);
  result[length] = 0;
  return result;
}

KSPOSIX_API BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

KSPOSIX_API void SysFreeString(BSTR text) {
  // The allocation begins at the length field, so that address must be freed, not `text`.
  if (text) FreeBlock(LengthField(text));
}

KSPOSIX_API UINT SysStringByteLen(BSTR text) { return text ? *LengthField(text) : 0; }

KSPOSIX_API UINT SysStringLen(BSTR text) {
  // The stored length leaves out the terminator; a null string counts as 0.
  return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR));
}

KSPOSIX_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void* block = AllocateBlock(bytes);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & LMEM_ZEROINIT) std::memset(block, 0, bytes);
  return block;
}

KSPOSIX_API HLOCAL LocalFree(HLOCAL block) {
  FreeBlock(block);
  return nullptr;
}
