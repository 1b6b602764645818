# find_package(KORVAN): the generator, the engine library and scanforge_generate.
include(${CMAKE_CURRENT_LIST_DIR}/KORVANTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Scanforge.cmake)
