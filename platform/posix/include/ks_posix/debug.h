// Debugger output.
#pragma once

#include "base.h"
