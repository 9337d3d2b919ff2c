# The part scaffold (`kelvora new-part`): its templates in part-template/ are
# compiled into the program. Each pair below is a template and the path it is
# written to in a new project.
set(KELVORA_PART_TEMPLATES
  "CMakeLists.txt.in=CMakeLists.txt"
  "Part.cpp.in={{CLASS}}.cpp"
  "README.md.in=README.md"
  "Session.kvs.in={{CLASS}}.kvs")
set(KELVORA_PART_TEMPLATE_ROWS "")
foreach(pair IN LISTS KELVORA_PART_TEMPLATES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 written)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/part-template/${template})
  file(READ ${source} text)
  string(APPEND KELVORA_PART_TEMPLATE_ROWS
    "    {\"${written}\", R\"kelvora-template(${text})kelvora-template\"},\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
configure_file(part-template/PartTemplates.h.in ${CMAKE_CURRENT_BINARY_DIR}/PartTemplates.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/part-template/PartTemplates.h.in)

target_sources(kelvora PRIVATE NewPart.cpp)
