# The build's check of the one-way layers of the module's libraries.
#
# Each ks_* library is linked, from its own objects, into a small program
# together with only the libraries below it, the units of those layers and
# the platform libraries it may call. A call from a library into one above
# it or beside it is then an undefined reference, and the build fails on
# that program's link. The programs are never run; they land in layers/.
#
#   ks_layer(<library> [BELOW <libraries>...] [UNITS <regex>...] [USES <targets>...])
#
# BELOW names the libraries directly below (declared before it); what lies
# below them lies below it too. UNITS picks, by a regular expression over
# the object file names, the units of ks_units (src/CMakeLists.txt) that
# belong to the layer. USES names the platform libraries that the layer
# itself calls; the system's libraries are open to every layer.

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layers/LayerCheckMain.cpp
     CONTENT "// The entry of a layer check program; it is never run.\nint main() { return 0; }\n")

set_property(GLOBAL PROPERTY KS_LAYERS "")

function(ks_layer library)
  cmake_parse_arguments(ARG "" "" "BELOW;UNITS;USES" ${ARGN})
  get_property(declared GLOBAL PROPERTY KS_LAYERS)
  set(below "")
  foreach(lower IN LISTS ARG_BELOW)
    if(NOT lower IN_LIST declared)
      message(FATAL_ERROR "ks_layer(${library}): ${lower} is not declared below it")
    endif()
    get_property(lowerBelow GLOBAL PROPERTY KS_LAYER_BELOW_${lower})
    list(APPEND below ${lower} ${lowerBelow})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY KS_LAYER_BELOW_${library} ${below})
  set_property(GLOBAL PROPERTY KS_LAYER_UNITS_${library} ${ARG_UNITS})
  set_property(GLOBAL PROPERTY KS_LAYER_USES_${library} ${ARG_USES})
  set_property(GLOBAL APPEND PROPERTY KS_LAYERS ${library})

  set(check ${library}_layers)
  add_executable(${check} ${CMAKE_CURRENT_BINARY_DIR}/layers/LayerCheckMain.cpp
                          $<TARGET_OBJECTS:${library}>)
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
  # The libraries below, the highest first, each by its file: their own
  # link dependencies do not come along, so none of them can open a way up.
  list(REVERSE declared)
  foreach(layer IN LISTS declared)
    if(layer IN_LIST below)
      target_link_libraries(${check} PRIVATE $<TARGET_LINKER_FILE:${layer}>)
      add_dependencies(${check} ${layer})
    endif()
  endforeach()
  set(uses "")
  foreach(layer IN ITEMS ${library} ${below})
    get_property(units GLOBAL PROPERTY KS_LAYER_UNITS_${layer})
    foreach(unit IN LISTS units)
      target_sources(${check} PRIVATE $<FILTER:$<TARGET_OBJECTS:ks_units>,INCLUDE,${unit}>)
    endforeach()
    get_property(layerUses GLOBAL PROPERTY KS_LAYER_USES_${layer})
    list(APPEND uses ${layerUses})
  endforeach()
  list(REMOVE_DUPLICATES uses)
  target_link_libraries(${check} PRIVATE ${uses} ${KS_SYSTEM_LIBS})
endfunction()
