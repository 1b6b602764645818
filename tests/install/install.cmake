# Script behind Install.TreeHoldsEverything: installs the build into a
# scratch prefix and checks that the tree holds the programs, the libraries,
# the headers, the CMake package, korvan.pc naming that prefix, the manual
# pages and the documents.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
set(expected
  ${BINDIR}/scanforge
  ${BINDIR}/korvan
  ${LIBDIR}/libkorvan.a
  ${LIBDIR}/libUTILITY.a
  ${INCLUDEDIR}/korvan/KORVAN.H
  ${INCLUDEDIR}/korvan/korvan.hpp
  ${LIBDIR}/cmake/KORVAN/KORVANConfig.cmake
  ${LIBDIR}/cmake/KORVAN/KORVANConfigVersion.cmake
  ${LIBDIR}/cmake/KORVAN/KORVANTargets.cmake
  ${LIBDIR}/cmake/KORVAN/Scanforge.cmake
  ${LIBDIR}/pkgconfig/korvan.pc
  ${MANDIR}/man1/scanforge.1
  ${MANDIR}/man1/korvan.1
  ${MANDIR}/man3/korvan.3
  ${MANDIR}/man3/korvan.hpp.3
  ${DOCDIR}/LICENSE
  ${DOCDIR}/CHANGELOG.md
  ${DOCDIR}/definition-language.md)
set(missing "")
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    list(APPEND missing ${f})
  endif()
endforeach()
if(missing)
  file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
  message(FATAL_ERROR "missing from the installed tree: ${missing}\ninstalled: ${installed}")
endif()
file(STRINGS ${PREFIX}/${LIBDIR}/pkgconfig/korvan.pc prefix_line REGEX "^prefix=")
if(NOT prefix_line STREQUAL "prefix=${PREFIX}")
  message(FATAL_ERROR "korvan.pc says '${prefix_line}', installed under ${PREFIX}")
endif()

# The installed korvan runs on its own: the consumer's definition on a line.
file(WRITE ${WORK_DIR}/korvan-input "12 + x\n")
step(${PREFIX}/${BINDIR}/korvan scan ${SOURCE_DIR}/calc.lex ${WORK_DIR}/korvan-input)
set(korvan_expected "1:1 NUMBER \"12\"\n1:3 WHITE \" \"\n1:4 PLUS \"+\"\n1:5 WHITE \" \"\n1:6 NAME \"x\"\n1:7 NEWLINE \"\\n\"\n")
if(NOT step_output STREQUAL korvan_expected)
  message(FATAL_ERROR "installed korvan printed:\n${step_output}\nexpected:\n${korvan_expected}")
endif()
