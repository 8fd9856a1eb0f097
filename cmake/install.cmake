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
# needs (ncurses among them) are read off the programs by dpkg-shlibdeps.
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
# Building a program on the installed archives links ncurses, libpng and zlib
# by name, so their development packages are wanted for that; the console font
# is read only when a headless run takes a picture.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libncurses-dev, libpng-dev, zlib1g-dev, pkg-config, cmake, console-data")
include(CPack)
