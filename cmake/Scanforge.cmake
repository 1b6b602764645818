# scanforge_generate(<target>
#     DEFINITION <file.lex> PREFIX <prefix> [OUTPUT_DIR <dir>]
#     [OPTIONS <switch>...] [OUTPUTS <file>...])
#
# Runs scanforge on a definition file at build time and makes <target> an
# interface library whose include path holds the generated headers, so that
# linking <target> is all an application needs. The headers are regenerated
# whenever the definition file or scanforge itself changes. The definition
# goes in through -I, which takes any path as the input file whatever it
# begins with. OUTPUTS lists the generated files (default: <prefix>def.h and
# <prefix>tab.h).
function(scanforge_generate target)
  cmake_parse_arguments(SG "" "DEFINITION;PREFIX;OUTPUT_DIR" "OPTIONS;OUTPUTS" ${ARGN})
  if(NOT SG_DEFINITION OR NOT SG_PREFIX)
    message(FATAL_ERROR "scanforge_generate needs DEFINITION and PREFIX")
  endif()
  if(NOT SG_OUTPUT_DIR)
    set(SG_OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  endif()
  if(NOT SG_OUTPUTS)
    set(SG_OUTPUTS "${SG_PREFIX}def.h" "${SG_PREFIX}tab.h")
  endif()
  get_filename_component(def "${SG_DEFINITION}" ABSOLUTE)
  set(outs "")
  foreach(o IN LISTS SG_OUTPUTS)
    list(APPEND outs "${SG_OUTPUT_DIR}/${o}")
  endforeach()
  # Inside the KORVAN build the generator is a target of this build (so it is
  # built first); in a project that found an installed KORVAN it is imported.
  if(TARGET scanforge)
    set(generator scanforge)
  else()
    set(generator $<TARGET_FILE:KORVAN::scanforge>)
  endif()
  add_custom_command(
    OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${SG_OUTPUT_DIR}"
    COMMAND $<TARGET_FILE:KORVAN::scanforge> -N -I "${def}" -O "${SG_PREFIX}" ${SG_OPTIONS}
    WORKING_DIRECTORY "${SG_OUTPUT_DIR}"
    DEPENDS "${def}" ${generator}
    COMMENT "scanforge ${SG_DEFINITION} -> ${SG_PREFIX}"
    VERBATIM)
  add_custom_target(${target}_gen DEPENDS ${outs})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_gen)
  target_include_directories(${target} INTERFACE "${SG_OUTPUT_DIR}")
  target_link_libraries(${target} INTERFACE KORVAN::korvan)
endfunction()
