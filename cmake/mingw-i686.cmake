# Cross build of the shipped 32-bit Windows module with Debian's mingw-w64
# (posix thread model, so std::thread works), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KS_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KS_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${KS_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into every binary: the folder of built
# DLLs runs on a Windows machine with nothing else installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KS_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KS_WINE})
