# The release a player unzips into the loader's mods folder,
# MenuVoice-<version>.zip: one folder, MenuVoice/, holding the DLL, README.txt,
# LICENSE.txt, config.ini and the clips that the module's redirection table
# names, and nothing else (a spare take or a note left in mod/ stays out).
# Beside it, MenuVoice-<version>.zip.sha256. tools/pack_release.py writes
# both, the same bytes from the same sources; the package target makes them.

# The clips: those of tools/menu_clips.tsv, the table the module's own is
# made from (cmake/menu_clips.cmake), so that the zip holds what the module
# opens. The packer reads the table through the same reader.
set(clip_files)
foreach(clip IN LISTS MENUVOICE_CLIPS)
  set(clip_file ${PROJECT_SOURCE_DIR}/mod/${MENUVOICE_CLIP_FOLDER}/${clip}.wav)
  if(NOT EXISTS ${clip_file})
    message(FATAL_ERROR "${MENUVOICE_CLIP_TABLE} names clip ${clip}, and ${clip_file} is missing")
  endif()
  list(APPEND clip_files ${clip_file})
endforeach()

set(MENUVOICE_RELEASE_ZIP ${CMAKE_BINARY_DIR}/MenuVoice-${PROJECT_VERSION}.zip)
add_custom_command(OUTPUT ${MENUVOICE_RELEASE_ZIP} ${MENUVOICE_RELEASE_ZIP}.sha256
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pack_release.py
    --source ${PROJECT_SOURCE_DIR} --module $<TARGET_FILE:MenuVoice>
    --version ${PROJECT_VERSION} --output ${MENUVOICE_RELEASE_ZIP}
  DEPENDS MenuVoice ${PROJECT_SOURCE_DIR}/tools/pack_release.py
    ${MENUVOICE_CLIP_READER} ${MENUVOICE_CLIP_TABLE}
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/mod/config.ini ${clip_files}
  COMMENT "Packing ${MENUVOICE_RELEASE_ZIP}"
  VERBATIM)
add_custom_target(package DEPENDS ${MENUVOICE_RELEASE_ZIP})
