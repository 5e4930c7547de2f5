// A C run-time file that is closed when its owner goes.
#pragma once

#include <cstdio>

#include "support/UniqueAny.h"

struct CFileClose {
  void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using CFile = ks::tvk::UniqueAny<FILE*, CFileClose>;
