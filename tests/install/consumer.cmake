# Script behind Install.ConsumerProjectFindsPackage: configures, builds and
# runs consumer/ against the installed tree with find_package(KORVAN): its C
# program and its C++ program (korvan.hpp) print the same tokens.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(build ${WORK_DIR}/cmake-consumer)
file(REMOVE_RECURSE ${build})
step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
     -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
     -DCMAKE_PREFIX_PATH=${PREFIX})
step(${CMAKE_COMMAND} --build ${build})
step(${build}/consumer)
expect_consumer_output("${step_output}")
step(${build}/consumer_cpp)
expect_consumer_output("${step_output}")
