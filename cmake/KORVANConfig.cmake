# find_package(KORVAN): the imported generator, korvan command and engine library of an
# installed build, and scanforge_generate to run the generator at build time.
include(${CMAKE_CURRENT_LIST_DIR}/KORVANTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Scanforge.cmake)
