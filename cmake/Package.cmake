# What an install holds besides the programs: the SDK's CMake package and
# pkg-config file, the licence and docs, the man page and the bash completion;
# and the Debian package cpack -G DEB makes from it.
include(CMakePackageConfigHelpers)

set(KELVORA_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kelvora)
install(EXPORT KelvoraTargets NAMESPACE Kelvora:: DESTINATION ${KELVORA_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/KelvoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KelvoraConfig.cmake
  INSTALL_DESTINATION ${KELVORA_CMAKE_INSTALL_DIR}
  PATH_VARS KELVORA_PARTS_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KelvoraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/KelvoraConfig.cmake
  ${CMAKE_BINARY_DIR}/KelvoraConfigVersion.cmake
  cmake/KelvoraPart.cmake
  DESTINATION ${KELVORA_CMAKE_INSTALL_DIR})

# The .pc file finds its prefix from where it is, so a staged install works.
file(RELATIVE_PATH KELVORA_PREFIX_FROM_PCDIR
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KELVORA_PREFIX_FROM_PCDIR "${KELVORA_PREFIX_FROM_PCDIR}")
configure_file(cmake/kelvora.pc.in ${CMAKE_BINARY_DIR}/kelvora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kelvora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
