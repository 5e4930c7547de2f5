# Test support: GoogleTest for both builds, one CTest test per executable,
# each writing a GoogleTest XML report that scripts/test sums up.

if(WIN32)
  # Debian's googletest package ships the sources; build them with the
  # cross toolchain.
  set(KS_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${KS_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found at ${KS_GTEST_SOURCE_DIR} (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KS_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_library(ks_gtest INTERFACE)
  target_link_libraries(ks_gtest INTERFACE gtest gmock)
else()
  find_package(GTest CONFIG REQUIRED)
  add_library(ks_gtest INTERFACE)
  target_link_libraries(ks_gtest INTERFACE GTest::gtest GTest::gmock)
endif()

set(KS_TEST_REPORT_DIR ${CMAKE_BINARY_DIR}/test-reports)
file(MAKE_DIRECTORY ${KS_TEST_REPORT_DIR})

# Under Wine every test depends on a prepared prefix and a running server,
# so each executable pays the start-up of Wine only once.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(KS_WINE_DIR ${KS_WINE} DIRECTORY)
  find_program(KS_WINEBOOT wineboot HINTS ${KS_WINE_DIR} REQUIRED)
  find_program(KS_WINESERVER wineserver HINTS ${KS_WINE_DIR} REQUIRED)
  add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND}
           -DWINEBOOT=${KS_WINEBOOT} -DWINESERVER=${KS_WINESERVER}
           -P ${CMAKE_SOURCE_DIR}/cmake/PrepareWinePrefix.cmake)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
endif()

# ks_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [UNITS <target>])
# UNITS replaces the test build of the observed units with another one.
function(ks_add_gtest name)
  cmake_parse_arguments(ARG "" "UNITS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_UNITS)
    set(ARG_UNITS ks_units_testing)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Every test carries the test build of the observed units (counters and
  # failure switches), never the shipped one.
  target_link_libraries(${name} PRIVATE ks_testmain ${ARG_UNITS} ks_gtest ks_warnings ${ARG_LIBS})
  # Under Wine the report path is a Windows path on the drive that maps /.
  set(report ${KS_TEST_REPORT_DIR}/${name}.xml)
  if(WIN32)
    set(report Z:${report})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${report})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(WIN32)
    # BSTRs bypass the system's cache and come from task memory, where the
    # test main's malloc spy counts them and can fail them.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT OANOCACHE=1)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL TRUE)
  endif()
endfunction()
