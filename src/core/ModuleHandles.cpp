/*
 * Defines the two shared handles, both null until assigned elsewhere.
 */
#include "ModuleHandles.h"

HMODULE moduleHandle = nullptr;
HMODULE resourceModule = nullptr;
