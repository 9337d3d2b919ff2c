# kelvora_part(<target> KIND <kind> CLASS <class>
#              [OUTPUT_DIRECTORY <dir>] [INSTALL_DESTINATION <dir>])
#
# Makes the shared-library target <target> a Kelvora part module named after
# the target: the file <target>.so (no "lib" prefix) with hidden visibility,
# and beside it its manifest <target>.kvpart naming <kind> and <class>, both
# in <dir> (default: the target's usual library directory). With
# INSTALL_DESTINATION both files are installed there.
#
# The host finds a part kind by its manifest in a parts directory; the
# manifest's format is described in docs/FORMAT.md. The manifest carries the
# SDK version the module is built with (KELVORA_SDK_VERSION, MAJOR.MINOR),
# which the host checks before it loads the module (docs/SDK-VERSIONS.md).

# The installed package sets KELVORA_SDK_VERSION before including this file;
# in the platform's own tree it is the project's major and minor version.
if(NOT KELVORA_SDK_VERSION)
  set(KELVORA_SDK_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()

function(kelvora_part target)
  cmake_parse_arguments(PART "" "KIND;CLASS;OUTPUT_DIRECTORY;INSTALL_DESTINATION" "" ${ARGN})
  if(NOT PART_KIND OR NOT PART_CLASS)
    message(FATAL_ERROR "kelvora_part(${target}): KIND and CLASS are required")
  endif()
  if(PART_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kelvora_part(${target}): unknown arguments ${PART_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${target}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(PART_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PART_OUTPUT_DIRECTORY})
  endif()
  set(manifest "$<TARGET_FILE_DIR:${target}>/${target}.kvpart")
  file(GENERATE OUTPUT ${manifest} CONTENT
"# Kelvora part module ${target}: the kind it makes and the class that makes it.
format = 1
kind = ${PART_KIND}
module = ${target}
class = ${PART_CLASS}
sdk = ${KELVORA_SDK_VERSION}
")
  if(PART_INSTALL_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION ${PART_INSTALL_DESTINATION})
    install(FILES ${manifest} DESTINATION ${PART_INSTALL_DESTINATION})
  endif()
endfunction()
