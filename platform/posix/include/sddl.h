// Part of the Win32 subset; everything is declared through windows.h.
#pragma once

#include "windows.h"
