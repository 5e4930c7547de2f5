# Runs the SQL statements of a file, one a line ("--" lines are comments),
# on an installer database with msitools' msibuild:
#   cmake -DMSIBUILD=<msibuild> -DMSI=<file.msi> -DSQL=<file.sql> -P RunMsiSql.cmake
foreach(var MSIBUILD MSI SQL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunMsiSql: ${var} is not set")
  endif()
endforeach()
# ';' is kept out of CMake's list splitting while the lines are split.
file(READ ${SQL} content)
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^--")
    continue()
  endif()
  string(REPLACE "${semicolon}" ";" statement "${line}")
  execute_process(COMMAND ${MSIBUILD} ${MSI} -q "${statement}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msibuild failed (${rc}) on: ${statement}")
  endif()
endforeach()
