// The file-backed registry.
#pragma once

#include "base.h"
