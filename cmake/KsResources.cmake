# Resources of a module from one source for both builds: a strings file
# ("<number> <text>" lines, UTF-8), optionally icons drawn as text pictures
# (cmake/MakeIcon.sh) and, on Windows, an extra resource script (such as a
# version resource).
#
# win32: a generated .rc compiled by windres into an object of the target
# (a custom command, so any folder may use it); the extra script may
# include the project's version header "KsVersion.h" (cmake/KsVersion.cmake).
# native: a generated C++ table exported as the data symbol KsPosixResources,
# where the POSIX layer's LoadStringW and LoadIconA find it through the
# module handle.
#
#   ks_add_resources(<target> STRINGS <file> [LANGUAGE <primary> <sub>]
#                    [ICON <id> <picture.txt>]... [RC_INCLUDE <file.rc>])
#
# ks_resource_only_module(<target>) makes <target> carry data and no code.

include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/KsVersion.cmake)

find_program(KS_BASH bash REQUIRED)

function(ks_add_resources target)
  set(KS_RESOURCE_GENERATOR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GenerateResources.cmake)
  set(KS_ICON_MAKER ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MakeIcon.sh)
  cmake_parse_arguments(ARG "" "STRINGS;RC_INCLUDE" "LANGUAGE;ICON" ${ARGN})
  if(NOT ARG_STRINGS)
    message(FATAL_ERROR "ks_add_resources(${target}): STRINGS is required")
  endif()
  get_filename_component(strings ${ARG_STRINGS} ABSOLUTE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  file(MAKE_DIRECTORY ${outdir})

  set(icon_args "")
  set(icon_files "")
  list(LENGTH ARG_ICON icon_words)
  math(EXPR icon_pairs "${icon_words} / 2")
  if(icon_pairs GREATER 0)
    math(EXPR last "${icon_pairs} - 1")
    foreach(i RANGE ${last})
      math(EXPR id_at "${i} * 2")
      math(EXPR file_at "${i} * 2 + 1")
      list(GET ARG_ICON ${id_at} icon_id)
      list(GET ARG_ICON ${file_at} picture)
      get_filename_component(picture ${picture} ABSOLUTE)
      set(ico ${outdir}/icon${icon_id}.ico)
      add_custom_command(OUTPUT ${ico}
        COMMAND ${KS_BASH} ${KS_ICON_MAKER} ${picture} ${ico}
        DEPENDS ${picture} ${KS_ICON_MAKER}
        COMMENT "Drawing icon ${icon_id} of ${target}")
      list(APPEND icon_args "${icon_id}=${ico}")
      list(APPEND icon_files ${ico})
    endforeach()
  endif()
  string(REPLACE ";" "|" icon_arg "${icon_args}")

  set(language "0x09 0x01")
  if(ARG_LANGUAGE)
    string(REPLACE ";" " " language "${ARG_LANGUAGE}")
  endif()

  set(rc_include "")
  if(ARG_RC_INCLUDE)
    get_filename_component(rc_include ${ARG_RC_INCLUDE} ABSOLUTE)
  endif()

  if(WIN32)
    set(generated ${outdir}/${target}.rc)
    set(mode rc)
  else()
    set(generated ${outdir}/${target}-resources.cpp)
    set(mode cpp)
  endif()
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSTRINGS=${strings} -DOUTPUT=${generated}
            "-DICONS=${icon_arg}" "-DLANGUAGE=${language}" -DRC_INCLUDE=${rc_include}
            -P ${KS_RESOURCE_GENERATOR}
    DEPENDS ${strings} ${icon_files} ${KS_RESOURCE_GENERATOR}
    COMMENT "Generating the resources of ${target}")
  if(WIN32)
    set(object ${outdir}/${target}-resources.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${KS_VERSION_INCLUDE_DIR} -i ${generated} -o ${object}
      DEPENDS ${generated} ${icon_files} ${rc_include} ${KS_VERSION_HEADER}
      COMMENT "Compiling the resources of ${target}")
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${object})
  else()
    target_sources(${target} PRIVATE ${generated})
    # The table's types come from the layer; nothing of it is linked.
    target_include_directories(${target} PRIVATE
      $<TARGET_PROPERTY:winposix,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
endfunction()

function(ks_resource_only_module target)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  if(WIN32)
    # No run-time library and no entry point.
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,0 -s)
  else()
    # Plain data: no sanitizer instrumentation, no start-up files, no
    # libraries.
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all -nostdlib)
  endif()
endfunction()
