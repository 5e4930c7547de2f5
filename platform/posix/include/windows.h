// The Win32 subset that the module uses, implemented for Linux.
#pragma once

#include "ks_posix/base.h"
#include "ks_posix/errors.h"
#include "ks_posix/memory.h"
#include "ks_posix/text.h"
#include "ks_posix/interlocked.h"
#include "ks_posix/unknown.h"
#include "ks_posix/files.h"
#include "ks_posix/registry.h"
#include "ks_posix/security.h"
#include "ks_posix/library.h"
#include "ks_posix/resources.h"
#include "ks_posix/sync.h"
#include "ks_posix/debug.h"
