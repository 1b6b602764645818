# Script behind Install.PkgConfigConsumerBuilds: the consumer's table and
# program built the way a Makefile would, with only pkg-config and the C
# compiler (the generator comes from the scanforge variable of korvan.pc, the
# compile and link flags from --cflags and --libs), its C++ program built
# the same way with the C++ compiler, then the example program of the
# installed korvan(3).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (tools/setup.sh installs it)")
endif()
set(build ${WORK_DIR}/pkg-config-consumer)
file(REMOVE_RECURSE ${build})
file(MAKE_DIRECTORY ${build})
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PC_DIR} ${PKG_CONFIG})
foreach(query cflags libs variable=scanforge)
  step(${pkg_config} --${query} korvan)
  string(STRIP "${step_output}" value)
  separate_arguments(value UNIX_COMMAND "${value}")
  string(REPLACE "=" "_" query ${query})
  set(${query} ${value})
endforeach()
execute_process(COMMAND ${variable_scanforge} -N ${SOURCE_DIR}/calc.lex CALC
                WORKING_DIRECTORY ${build} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scanforge failed (${rc}): ${err}")
endif()
step(${C_COMPILER} -std=c99 ${cflags} -I${build} ${SOURCE_DIR}/main.c ${libs} -o ${build}/consumer)
step(${build}/consumer)
expect_consumer_output("${step_output}")
step(${CXX_COMPILER} -std=c++20 ${cflags} -I${build} ${SOURCE_DIR}/main.cpp ${libs} -o ${build}/consumer_cpp)
step(${build}/consumer_cpp)
expect_consumer_output("${step_output}")

# The examples of the installed korvan(3) and korvan.hpp(3) are programs of
# their own: taken out of the pages (roff escapes undone), built the same way
# and run on the same table, they print each token but WHITE with its number
# (the C++ one reading standard input, with the token's line and column).
function(page_example page file)
  file(READ ${PREFIX}/${MANDIR}/man3/${page} text)
  string(REGEX MATCH "\n\\.SH EXAMPLE\n.*\n\\.SH NOTES" section "${text}")
  string(REGEX MATCH "\n\\.nf\n(.*)\n\\.fi\n" code "${section}")
  set(code "${CMAKE_MATCH_1}")
  if(code STREQUAL "")
    message(FATAL_ERROR "no example program found in ${page}")
  endif()
  string(REPLACE "\\e" "\\" code "${code}")
  string(REPLACE "\\-" "-" code "${code}")
  file(WRITE ${file} "${code}\n")
endfunction()

page_example(korvan.3 ${build}/example.c)
step(${C_COMPILER} -std=c99 ${cflags} -I${build} ${build}/example.c ${libs} -o ${build}/example)
step(${build}/example)
if(NOT step_output STREQUAL "1 12\n3 +\n2 x\n5 \n\n")
  message(FATAL_ERROR "the example of korvan.3 printed:\n${step_output}")
endif()

page_example(korvan.hpp.3 ${build}/example.cpp)
step(${CXX_COMPILER} -std=c++20 ${cflags} -I${build} ${build}/example.cpp ${libs} -o ${build}/example_cpp)
file(WRITE ${build}/example.in "12 + x\n")
execute_process(COMMAND ${build}/example_cpp INPUT_FILE ${build}/example.in
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "1:0 1 12\n1:3 3 +\n1:5 2 x\n1:6 5 \n\n")
  message(FATAL_ERROR "the example of korvan.hpp.3 gave ${rc} and printed:\n${out}\n${err}")
endif()
