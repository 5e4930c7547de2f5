// How the store library (ovsstore.dll) exports its interface.
#pragma once

#if defined(_WIN32)
#if defined(OVSSTORE_BUILDING)
#define OVSSTORE_API __declspec(dllexport)
#else
#define OVSSTORE_API __declspec(dllimport)
#endif
#else
#define OVSSTORE_API __attribute__((visibility("default")))
#endif
