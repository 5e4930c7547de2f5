// Wide literals of the build's WCHAR: W("text").
#pragma once

#if defined(_WIN32)
#define W(s) L##s
#else
#define W(s) u##s
#endif
