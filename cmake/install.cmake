# What `cmake --install` and the Debian package put in place beyond the
# targets' own rules: the CMake package TermPane (imported targets for the
# console library and the profile engine), the pkg-config file, the license and
# the notes; then CPack's settings for the Debian package.
include(CMakePackageConfigHelpers)

set(TERMPANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TermPane)
install(EXPORT TermPaneTargets NAMESPACE TermPane:: FILE TermPaneTargets.cmake
        DESTINATION ${TERMPANE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TermPaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TermPaneConfig.cmake INSTALL_DESTINATION ${TERMPANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TermPaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TermPaneConfig.cmake
              ${PROJECT_BINARY_DIR}/TermPaneConfigVersion.cmake
        DESTINATION ${TERMPANE_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the same file
# serves a prefix chosen at install time and the package's /usr.
file(RELATIVE_PATH TERMPANE_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TERMPANE_PC_PREFIX "${TERMPANE_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/termpane.pc.in ${PROJECT_BINARY_DIR}/termpane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/termpane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian looks for the license under this name.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# `make package`: one Debian package with the programs, their man pages, the
# libraries for building on them and the license. The run-time libraries it
# needs are read off the programs by dpkg-shlibdeps, and those they load at
# run time added (below).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vudevor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the VUDEVOR authors")
set(CPACK_PACKAGE_CONTACT "the VUDEVOR authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for DUX.INI, with the TermPane console library")
set(CPACK_PACKAGE_DESCRIPTION
    "VUDEVOR checks and edits DUX.INI, the settings file of the plot optimizer\n"
    "DUX, one parameter at a time, in a console window shown in the terminal or\n"
    "headless for scripts. profile-tool reads and updates such files from the\n"
    "command line. The package also holds the TermPane console window library\n"
    "and the profile engine, with headers, a CMake package and a pkg-config file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The terminal and picture libraries are loaded at run time (dlopen), so
# dpkg-shlibdeps, reading the programs, cannot see them: the package depends
# on them explicitly, with the names and versions dpkg-shlibdeps gives for the
# probe programs linked with them at configure time (platform/CMakeLists.txt),
# or else Debian's names for them. The C library's own entry comes from the
# programs.
set(VUDEVOR_RUNTIME_DEPENDS "libncursesw6, libtinfo6, libpng16-16, zlib1g")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS AND PLATFORM_CURSES_SONAMES_PROBE AND PLATFORM_PICTURE_SONAMES_PROBE)
  set(shlibdeps_dir ${PROJECT_BINARY_DIR}/CMakeFiles/sonames/shlibdeps)
  file(WRITE ${shlibdeps_dir}/debian/control "Source: vudevor\n\nPackage: vudevor\nArchitecture: any\n")
  execute_process(COMMAND ${DPKG_SHLIBDEPS} -O
    ${PLATFORM_CURSES_SONAMES_PROBE} ${PLATFORM_PICTURE_SONAMES_PROBE}
    WORKING_DIRECTORY ${shlibdeps_dir} OUTPUT_VARIABLE shlibdeps ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
    string(REGEX REPLACE "(^|, )libc6( \\([^)]*\\))?" "" depends "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^, " "" depends "${depends}")
    if(depends)
      set(VUDEVOR_RUNTIME_DEPENDS "${depends}")
    endif()
  endif()
endif()
message(STATUS "The package depends on ${VUDEVOR_RUNTIME_DEPENDS} besides what its programs link")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VUDEVOR_RUNTIME_DEPENDS}")
# Building a program on the installed archives needs no development package
# of those libraries (their headers are not installed ones'); the console font
# is read only when a headless run takes a picture.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkg-config, cmake, console-data")
include(CPack)
