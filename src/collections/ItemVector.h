// The item vector: the module's lists of item records, held by value in one
// contiguous block of the module's allocator. Its element copy is the deep
// copy of CKSIM and its element destruction CKSIM's Clear.
#pragma once

#include "CKSIM.h"
#include "ModuleVector.h"

using ItemVector = ModuleVector<CKSIM>;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(ItemVector::kMaxSize == 82595524u, "the largest 32-bit byte count over 52");
#endif
