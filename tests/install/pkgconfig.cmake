# Script behind Install.PkgConfigConsumerBuilds: the consumer's table and
# program built the way a Makefile would, with only pkg-config and the C
# compiler (the generator comes from the scanforge variable of korvan.pc, the
# compile and link flags from --cflags and --libs), then the example program
# of the installed korvan(3) built and run the same way.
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

# The example of the installed korvan(3) is a program of its own: taken out
# of the page (roff escapes undone), built the same way and run on the same
# table, it prints each token but WHITE with its number.
file(READ ${PREFIX}/${MANDIR}/man3/korvan.3 page)
string(REGEX MATCH "\n\\.SH EXAMPLE\n.*\n\\.SH NOTES" section "${page}")
string(REGEX MATCH "\n\\.nf\n(.*)\n\\.fi\n" code "${section}")
set(code "${CMAKE_MATCH_1}")
if(code STREQUAL "")
  message(FATAL_ERROR "no example program found in korvan.3")
endif()
string(REPLACE "\\e" "\\" code "${code}")
string(REPLACE "\\-" "-" code "${code}")
file(WRITE ${build}/example.c "${code}\n")
step(${C_COMPILER} -std=c99 ${cflags} -I${build} ${build}/example.c ${libs} -o ${build}/example)
step(${build}/example)
if(NOT step_output STREQUAL "1 12\n3 +\n2 x\n5 \n\n")
  message(FATAL_ERROR "the example of korvan.3 printed:\n${step_output}")
endif()
