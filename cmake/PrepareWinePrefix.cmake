# Prepares the private Wine prefix named by WINEPREFIX (no installers, no
# display) and keeps a server running for the rest of the test run.
if(NOT DEFINED ENV{WINEPREFIX})
  message(FATAL_ERROR "WINEPREFIX is not set; run the tests through the win32 test preset or scripts/test")
endif()
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{WINEDEBUG} "-all")
# Output goes to files, not pipes: the server that wineboot starts outlives
# it and would hold a pipe open.
execute_process(COMMAND ${WINEBOOT} --init RESULT_VARIABLE rc
                OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wineboot --init failed (${rc}) for prefix $ENV{WINEPREFIX}")
endif()
# A persistent server that lingers 120 s after its last client.
execute_process(COMMAND ${WINESERVER} -p120 OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
