# find_package(KORVAN): the imported generator, korvan command and engine library of an
# installed build, and scanforge_generate to run the generator at build time.
include(CMakeFindDependencyMacro)
find_dependency(Threads)  # the libraries' locks
include(${CMAKE_CURRENT_LIST_DIR}/KORVANTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Scanforge.cmake)
# The engine and UTILITY are built from C++ but need no C++ run-time library,
# so a C program links them with the C linker, as a C library.
foreach(target KORVAN::korvan KORVAN::UTILITY)
  get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
  foreach(config IN LISTS configs)
    set_property(TARGET ${target} PROPERTY IMPORTED_LINK_INTERFACE_LANGUAGES_${config} C)
  endforeach()
endforeach()
