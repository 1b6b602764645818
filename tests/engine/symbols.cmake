# Script behind Engine.OnlyTheCallsOfKORVANHAreGlobalNames: every strong
# symbol that the engine and support libraries define is a C call named in
# KORVAN.H or a C++ name inside namespace korvan, so an application's own
# names never meet the libraries'.
include(${CMAKE_CURRENT_LIST_DIR}/nm_names.cmake)
nm_names(names "^[0-9a-fA-F]+ ([TDBRu]) (.+)$" --defined-only --extern-only ${LIBRARIES})
file(READ ${HEADER} header)
set(foreign "")
foreach(name IN LISTS names)
  if(name MATCHES "^__(odr_asan|asan|tsan|ubsan|sancov)")
    continue()  # what a sanitizer build adds to every global
  endif()
  if(name MATCHES "^_Z")
    if(NOT name MATCHES "${KORVAN_CXX_NAME}")
      list(APPEND foreign ${name})
    endif()
  elseif(NOT header MATCHES "[^A-Za-z0-9_]${name}[ (]")
    list(APPEND foreign ${name})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "global names outside KORVAN.H and namespace korvan: ${foreign}")
endif()
