// Files, directory search and temporary files.
#pragma once

#include "base.h"
