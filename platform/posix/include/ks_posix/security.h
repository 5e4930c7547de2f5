// Security identifiers and token membership.
#pragma once

#include "base.h"
