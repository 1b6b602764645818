# For the scripts that read the libraries' symbol tables: nm_names(<var>
# <line pattern> <nm arguments>...) sets <var> to the names of the lines of
# nm's listing that match the pattern (its last group the name), and stops
# the script when nm fails or lists none. KORVAN_CXX_NAME matches the mangled
# names inside namespace korvan.
set(KORVAN_CXX_NAME "^_Z(T[HWISV]|GV)?N6korvan")
function(nm_names out pattern)
  execute_process(COMMAND ${NM} ${ARGN} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      list(APPEND names "${CMAKE_MATCH_${CMAKE_MATCH_COUNT}}")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no symbols read by ${NM} ${ARGN}")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
