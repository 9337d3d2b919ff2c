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
  COMPATIBILITY SameMajorVersion)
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

# The licence and the format description go with the docs, and the example
# part's source, which builds against the installed SDK as it is.
install(FILES LICENSE README.md docs/FORMAT.md docs/ARCHITECTURE.md docs/PERFORMANCE.md
  docs/RELIABILITY.md docs/SDK-VERSIONS.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/flashpart DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# bash completion, where bash-completion looks for it.
install(FILES packaging/kelvora.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kelvora)

# The man page, made from the program's own --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(KELVORA_MAN_PAGE ${CMAKE_BINARY_DIR}/kelvora.1)
  add_custom_command(OUTPUT ${KELVORA_MAN_PAGE}
    COMMAND ${HELP2MAN} --no-info
            --name "make, show, script and dump Kelvora compound documents"
            --output ${KELVORA_MAN_PAGE} $<TARGET_FILE:kelvora>
    DEPENDS kelvora
    COMMENT "Making the man page kelvora.1")
  add_custom_target(kelvora_man_page ALL DEPENDS ${KELVORA_MAN_PAGE})
  install(FILES ${KELVORA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man page")
endif()

# What `./dev demo` builds: the program and the part modules, nothing else.
add_custom_target(kelvora_programs DEPENDS kelvora STVLPRT)

# cpack -G DEB: one package with the program, the parts, the platform
# library and the SDK, stripped; its dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The Kelvora colour-box part authors")
set(CPACK_PACKAGE_CONTACT "Kelvora maintainers <maintainers@kelvora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Compound documents with a colour-box part, and an SDK for more parts")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library satisfies its programs and parts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
include(CPack)
