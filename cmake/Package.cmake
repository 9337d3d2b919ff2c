# What an install holds besides the programs: the SDK's CMake package and
# pkg-config file, the licence and docs, the man page and the bash completion;
# and the Debian packages cpack -G DEB makes from it.
include(CMakePackageConfigHelpers)

set(KELVORA_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kelvora)
install(EXPORT KelvoraTargets NAMESPACE Kelvora:: DESTINATION ${KELVORA_CMAKE_INSTALL_DIR}
  COMPONENT sdk)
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
  DESTINATION ${KELVORA_CMAKE_INSTALL_DIR} COMPONENT sdk)

# The .pc file finds its prefix from where it is, so a staged install works.
file(RELATIVE_PATH KELVORA_PREFIX_FROM_PCDIR
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KELVORA_PREFIX_FROM_PCDIR "${KELVORA_PREFIX_FROM_PCDIR}")
configure_file(cmake/kelvora.pc.in ${CMAKE_BINARY_DIR}/kelvora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kelvora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT sdk)

# The licence and the format description go with the docs, and the example
# part's source, which builds against the installed SDK as it is.
install(FILES LICENSE README.md docs/FORMAT.md docs/ARCHITECTURE.md docs/PERFORMANCE.md
  docs/RELIABILITY.md docs/SDK-VERSIONS.md docs/WRITING-A-PART.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/flashpart DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The man page and the bash completion, made by the program from its own
# command line (every subcommand and option, the script language) at each
# build, so neither can fall behind it. The man page is installed compressed,
# as man reads it and as Debian wants it.
find_program(KELVORA_GZIP gzip REQUIRED)
set(KELVORA_MAN_PAGE ${CMAKE_BINARY_DIR}/kelvora.1)
set(KELVORA_COMPLETION ${CMAKE_BINARY_DIR}/kelvora.bash)
add_custom_command(OUTPUT ${KELVORA_MAN_PAGE} ${KELVORA_MAN_PAGE}.gz ${KELVORA_COMPLETION}
  COMMAND $<TARGET_FILE:kelvora> --man > ${KELVORA_MAN_PAGE}
  COMMAND ${KELVORA_GZIP} -9 -n -c ${KELVORA_MAN_PAGE} > ${KELVORA_MAN_PAGE}.gz
  COMMAND $<TARGET_FILE:kelvora> --bash-completion > ${KELVORA_COMPLETION}
  DEPENDS kelvora
  COMMENT "Making the man page kelvora.1 and the bash completion")
add_custom_target(kelvora_docs ALL DEPENDS ${KELVORA_MAN_PAGE}.gz ${KELVORA_COMPLETION})
install(FILES ${KELVORA_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KELVORA_COMPLETION}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kelvora)

# What `./dev demo` builds: the program, the part modules and everything
# else an install copies, so that an install after the demo is whole.
add_custom_target(kelvora_programs DEPENDS kelvora STVLPRT PAGEPRT FLSHPRT kelvora_docs)

# cpack -G DEB: three packages, split as Debian splits a library: the
# runtime library (component runtime), the program with its parts, man page
# and completion (the rules that name no component), and the SDK (component
# sdk: headers, the library's link name, the CMake package, kelvora.pc).
# Each carries the copyright file and the changelog Debian asks for; they
# are left out of a plain install, which has the licence in its docs.
set(KELVORA_DEBIAN_PACKAGES Unspecified runtime sdk)
set(KELVORA_DEBIAN_NAME_Unspecified kelvora)
set(KELVORA_DEBIAN_NAME_runtime libkvplatform${PROJECT_VERSION_MAJOR})
set(KELVORA_DEBIAN_NAME_sdk libkvplatform-dev)
set(KELVORA_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KELVORA_CHANGELOG}
  COMMAND ${KELVORA_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${KELVORA_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(kelvora_changelog ALL DEPENDS ${KELVORA_CHANGELOG})
# kelvora.pc's part-module flags are meant: lintian is told so.
install(FILES packaging/libkvplatform-dev.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libkvplatform-dev
  COMPONENT sdk EXCLUDE_FROM_ALL)
# The runtime package's empty maintainer scripts are meant (packaging/postinst).
configure_file(packaging/libkvplatform.lintian-overrides.in
  ${CMAKE_BINARY_DIR}/libkvplatform.lintian-overrides @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/libkvplatform.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KELVORA_DEBIAN_NAME_runtime}
  COMPONENT runtime EXCLUDE_FROM_ALL)
foreach(component IN LISTS KELVORA_DEBIAN_PACKAGES)
  install(FILES packaging/copyright ${KELVORA_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KELVORA_DEBIAN_NAME_${component}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${KELVORA_DEBIAN_NAME_${component}})
endforeach()

set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The Kelvora colour-box part authors")
set(CPACK_PACKAGE_CONTACT "Kelvora maintainers <maintainers@kelvora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Compound documents with a colour-box part, and an SDK for more parts")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KELVORA_DEBIAN_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime library's package says which package gives libkvplatform.so.MAJOR
# (shlibs), and runs ldconfig when installed.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# ldconfig runs by trigger, as Debian asks; the maintainer scripts given
# here only keep CPack from writing ones that call it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/triggers
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SDK_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_SDK_PACKAGE_DEPENDS "${KELVORA_DEBIAN_NAME_runtime} (= ${PROJECT_VERSION})")
# dpkg-shlibdeps finds the runtime library among the files being packed and
# so names no package for it: the program's package names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "${KELVORA_DEBIAN_NAME_runtime} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
"make, show, script and dump compound documents
kelvora makes documents whose root part is a colour-box part, shows them as
PNG pictures or in desktop windows, runs session scripts against them and
dumps their storage units. Part modules are found by kind in parts folders;
this package holds the colour-box part.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"compound-document platform for kelvora parts (runtime library)
The object runtime, framework, storage, graphics and tone services that the
kelvora program and its part modules are linked against.")
set(CPACK_DEBIAN_SDK_DESCRIPTION
"compound-document platform for kelvora parts (development files)
Headers, the CMake package Kelvora with kelvora_part(), and kelvora.pc, for
building further part modules against the installed platform.")
include(CPack)
