// Debugger output.
//
// There is no debugger to talk to: the text goes to standard error, and only
// when $KSPOSIX_DEBUG_OUTPUT is set to a non-empty value other than "0".
#pragma once

#include "base.h"

KSPOSIX_API void OutputDebugStringA(LPCSTR text);
