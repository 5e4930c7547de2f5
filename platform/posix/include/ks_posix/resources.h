// String and icon resources of loaded modules.
#pragma once

#include "base.h"
