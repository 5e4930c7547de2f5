// The path of a services library: the folder from the registry, then the
// file name, in the fixed buffer the loader passes to the system.
#pragma once

#include <windows.h>

#include <cstddef>

// Wide characters of a services library path, the terminator included.
constexpr size_t kServicesPathSize = 1024;

// `folder` immediately followed by `fileName` (no separator is inserted:
// the registry's folder ends with one) into `out`. False, with `out`
// untouched, when the path does not fit.
bool ComposeServicesLibraryPath(const WCHAR* folder, const WCHAR* fileName,
                                WCHAR (&out)[kServicesPathSize]);
