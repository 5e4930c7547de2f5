# The one version of the project is project(VERSION) in the top
# CMakeLists.txt. A configured header carries it to the code (orvale's
# --version) and to the module's version resource (through windres's
# include path); the packages take it from CMake.

set(KS_VERSION_MAJOR ${CMAKE_PROJECT_VERSION_MAJOR})
set(KS_VERSION_MINOR ${CMAKE_PROJECT_VERSION_MINOR})
set(KS_VERSION_PATCH ${CMAKE_PROJECT_VERSION_PATCH})
set(KS_VERSION_TWEAK ${CMAKE_PROJECT_VERSION_TWEAK})
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${KS_VERSION_${part}}" STREQUAL "")
    set(KS_VERSION_${part} 0)
  endif()
endforeach()

set(KS_VERSION_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/version)
set(KS_VERSION_HEADER ${KS_VERSION_INCLUDE_DIR}/KsVersion.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/KsVersion.h.in ${KS_VERSION_HEADER} @ONLY)

# ks_use_version_header(<target>...): the targets' sources may include
# "KsVersion.h".
function(ks_use_version_header)
  foreach(target IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${KS_VERSION_INCLUDE_DIR})
  endforeach()
endfunction()
