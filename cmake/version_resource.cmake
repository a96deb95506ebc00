# windres hands its input's path and its -I folders to the preprocessor
# through a shell, which would run a $(...) or `...` in a folder's name. So
# it reads the script from standard input and gets no include folders: the
# script includes only the system's winver.h.
if(CMAKE_RC_COMPILER MATCHES "windres[^/]*$")
  set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> -O coff <DEFINES> <FLAGS> -o <OBJECT> < <SOURCE>")
endif()

# menuvoice_version_resource(target description): links a VERSIONINFO
# resource into a Windows binary, with the project's version as its file and
# product version, the project's name as its product, `description` as what
# the file is, and LICENSE's copyright line and holder as its copyright and
# company. windres (MinGW) or rc (the msvc-win32 preset) compiles it; a
# resource adds no import. The target's
# property MENUVOICE_DESCRIPTION keeps the description, for the test that
# reads the resource back. Does nothing for other platforms.
function(menuvoice_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  # Four numbers, the last two 0 when the version has fewer.
  string(REPLACE "." "," version_numbers "${PROJECT_VERSION}.0.0.0")
  string(REGEX MATCH "^[0-9]+,[0-9]+,[0-9]+,[0-9]+" version_numbers "${version_numbers}")
  # The copyright: LICENSE's line, and its holder as the company.
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  file(STRINGS ${license} copyright REGEX "^Copyright \\(c\\) [0-9]+ " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" copyright_holder "${copyright}")
  if(NOT copyright_holder)
    message(FATAL_ERROR "${license} has no line 'Copyright (c) <year> <holder>'")
  endif()
  set(template_file ${PROJECT_SOURCE_DIR}/cmake/version.rc.in)
  # Read at configure: a change to either configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license} ${template_file})
  file(READ ${template_file} template)
  string(CONFIGURE "${template}" resource @ONLY)
  # The second pass fills in the file's name, known once the target is.
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  file(GENERATE OUTPUT ${rc_file} CONTENT "${resource}")
  target_sources(${target} PRIVATE ${rc_file})
  set_target_properties(${target} PROPERTIES MENUVOICE_DESCRIPTION "${description}")
endfunction()
