// Loading libraries and resolving their entry points.
#pragma once

#include "base.h"
