# Build settings shared by the module, the stand-ins and the tests.

# Every binary lands in one folder, as the module and its libraries lie
# beside each other when installed; on Linux each finds the others there.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
if(NOT WIN32)
  set(CMAKE_BUILD_RPATH "$ORIGIN")
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
  # CMake's own editing of the search path at install ends the build's
  # with an empty entry, which the loader takes for the current folder: a
  # binary of the build run in a folder someone else can write would load
  # a libc.so.6 planted there. Linked anew at install instead, the build's
  # search path holds only its folders.
  set(CMAKE_NO_BUILTIN_CHRPATH ON)
endif()

add_library(ks_warnings INTERFACE)
target_compile_options(ks_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Windows system libraries the module and stand-ins import from.
if(WIN32)
  set(KS_SYSTEM_LIBS ole32 oleaut32 advapi32 uuid)
else()
  set(KS_SYSTEM_LIBS winposix)
endif()

# Gives a library its Windows file name (name.dll) in both builds; on Linux
# it is an ELF shared object under that name.
function(ks_windows_library_name target name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".dll")
  if(WIN32)
    # No import library clutter beside the DLLs.
    set_target_properties(${target} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
  endif()
endfunction()
