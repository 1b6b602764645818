# Shared by the install test scripts: step() runs one command and stops the
# test with its output when it fails; the consumer's expected output.
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# What consumer/main.c prints for its input "12 + x\n".
set(consumer_expected "NUMBER 12\nPLUS +\nNAME x\nNEWLINE\nend\n")
function(expect_consumer_output printed)
  if(NOT printed STREQUAL consumer_expected)
    message(FATAL_ERROR "consumer printed:\n${printed}\nexpected:\n${consumer_expected}")
  endif()
endfunction()
