# Checks the built module's binary boundary:
#   cmake -DMODULE=<ksGPIBpc.pce> -DTOOL=<objdump or nm> -DNM=<nm> -DKIND=pe|elf
#         -P CheckModuleBinary.cmake
#
# pe:  the export table holds CreatePCExpert alone, and the module imports
#      brivtel.dll, kspalu.dll and Windows system libraries only (no
#      run-time library of the compiler); from kspalu.dll only its two
#      allocation functions.
# elf: the only exported function is CreatePCExpert; the only exported data
#      is the resource table; nothing of kspalu's is used but its two
#      allocation functions.
# Both: the module is the one users get, so it carries no test control: no
# symbol of the counters and failure switches that the test build of its
# units adds, and no import of a stand-in's test controls.
cmake_minimum_required(VERSION 3.25)

foreach(var MODULE TOOL NM KIND)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckModuleBinary: ${var} is not set")
  endif()
endforeach()

if(KIND STREQUAL "pe")
  execute_process(COMMAND ${TOOL} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} -p ${MODULE} failed")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(imports "")
  set(exports "")
  set(kspalu_imports "")
  set(in_names FALSE)
  set(current_dll "")
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND imports ${dll})
      set(current_dll ${dll})
    elseif(current_dll STREQUAL "kspalu.dll" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  ([A-Za-z_0-9]+)$")
      list(APPEND kspalu_imports ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ [0-9a-f]+\t")
      set(current_dll "")
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] ([A-Za-z_@?$0-9]+)$")
      list(APPEND exports ${CMAKE_MATCH_1})
    elseif(in_names AND line MATCHES "^[ \t]*$")
      set(in_names FALSE)
    endif()
  endforeach()
  if(NOT exports STREQUAL "CreatePCExpert")
    message(FATAL_ERROR "exports are '${exports}', expected CreatePCExpert alone")
  endif()
  set(allowed brivtel.dll kspalu.dll kernel32.dll user32.dll advapi32.dll ole32.dll
              oleaut32.dll msvcrt.dll)
  if(NOT imports)
    message(FATAL_ERROR "no imports found in ${MODULE}")
  endif()
  foreach(dll IN LISTS imports)
    if(NOT dll IN_LIST allowed)
      message(FATAL_ERROR "${MODULE} imports ${dll}; allowed: ${allowed}")
    endif()
  endforeach()
  if(NOT "kspalu.dll" IN_LIST imports)
    message(FATAL_ERROR "${MODULE} does not import kspalu.dll")
  endif()
  list(SORT kspalu_imports)
  if(NOT kspalu_imports STREQUAL "_memDelete;_memNewUsingCRT")
    message(FATAL_ERROR "from kspalu.dll the module imports '${kspalu_imports}', expected its two allocation functions")
  endif()
  message(STATUS "exports: ${exports}; imports: ${imports}")
elseif(KIND STREQUAL "elf")
  execute_process(COMMAND ${TOOL} -D --defined-only ${MODULE} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} -D ${MODULE} failed")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(functions "")
  set(data "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
      set(type ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(type MATCHES "^[TtWi]$")
        list(APPEND functions ${name})
      elseif(type MATCHES "^[A-Z]$")
        list(APPEND data ${name})
      endif()
    endif()
  endforeach()
  if(NOT functions STREQUAL "CreatePCExpert")
    message(FATAL_ERROR "exported functions are '${functions}', expected CreatePCExpert alone")
  endif()
  if(NOT data STREQUAL "KsPosixResources")
    message(FATAL_ERROR "exported data is '${data}', expected the resource table alone")
  endif()
  execute_process(COMMAND ${TOOL} -D --undefined-only ${MODULE} OUTPUT_VARIABLE undefined
                  RESULT_VARIABLE rc)
  if(undefined MATCHES "(kspalu[A-Za-z]+|KsPosix[A-Za-z]+)")
    message(FATAL_ERROR "${MODULE} uses the test control ${CMAKE_MATCH_1}")
  endif()
  message(STATUS "functions: ${functions}; data: ${data}")
else()
  message(FATAL_ERROR "CheckModuleBinary: KIND must be pe or elf")
endif()

# No test control inside: the names of the test build's counters and
# switches must not stand among the module's own symbols.
execute_process(COMMAND ${NM} ${MODULE} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${MODULE} failed: ${errors}")
endif()
foreach(control TemplateHeap_LiveBlocks TemplateHeap_AllocationCount TemplateHeap_FailAllocation
                SetMultiByteToWideChar kspaluLiveBlocks kspaluFailAllocation
                kspaluAllocationCount)
  if(symbols MATCHES "${control}")
    message(FATAL_ERROR "${MODULE} carries the test control ${control}")
  endif()
endforeach()
string(LENGTH "${symbols}" symbol_text)
if(symbol_text LESS 1000)
  message(FATAL_ERROR "${NM} found almost no symbols in ${MODULE}: the check sees nothing")
endif()
