# Script behind Engine.CProgramLinksWithoutTheCxxRuntime: the engine library
# refers to nothing of the C++ run-time library (operator new, exceptions and
# their unwinder, std::mutex's errors, thread_local destructors), and the C
# application engine_c_scan, linked again by the C compiler with nothing but
# the two libraries (and the threads library where the C library does not
# hold the pthread calls), runs and prints what the build's own link prints.
include(${CMAKE_CURRENT_LIST_DIR}/nm_names.cmake)
nm_names(names "^ +[Uw] (.+)$" --undefined-only ${ENGINE})
set(runtime "")
foreach(name IN LISTS names)
  # The engine's own C++ names (defined in the engine and UTILITY) are fine;
  # any other mangled name, and the ABI's __cxa/__gxx/_Unwind calls, are
  # the run-time library's.
  if((name MATCHES "^_Z" AND NOT name MATCHES "${KORVAN_CXX_NAME}")
     OR name MATCHES "^(__cxa_|__gxx_|_Unwind_)|GLIBCXX|CXXABI")
    list(APPEND runtime ${name})
  endif()
endforeach()
if(runtime)
  list(REMOVE_DUPLICATES runtime)
  message(FATAL_ERROR "the engine refers to the C++ run-time library: ${runtime}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${C_COMPILER} ${OBJECTS} ${ENGINE} ${UTILITY} ${THREADS} -o ${WORK_DIR}/c_scan
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the C compiler could not link the engine alone (${rc}):\n${err}")
endif()
file(WRITE ${WORK_DIR}/outer.txt "A INC\n  B;\n")
file(WRITE ${WORK_DIR}/inner.txt "X\n#..")
set(arguments ${WORK_DIR}/outer.txt ${WORK_DIR}/inner.txt "a\n==b")
execute_process(COMMAND ${WORK_DIR}/c_scan ${arguments} WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc_bare OUTPUT_VARIABLE out_bare)
execute_process(COMMAND ${REFERENCE} ${arguments} WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc_reference OUTPUT_VARIABLE out_reference)
if(NOT rc_bare EQUAL 0 OR NOT rc_reference EQUAL 0)
  message(FATAL_ERROR "exit codes: C-linked ${rc_bare}, build's own ${rc_reference}")
endif()
if(NOT out_bare MATCHES "^string\n.*\nfile\n.*function\n" OR NOT out_bare STREQUAL out_reference)
  message(FATAL_ERROR "the C-linked program printed:\n${out_bare}\nthe build's own:\n${out_reference}")
endif()
