// Critical sections.
#pragma once

#include "base.h"
