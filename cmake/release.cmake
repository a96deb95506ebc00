# The release zip a player unzips into the loader's mods folder: one folder,
# MenuVoice/, holding the DLL, config.ini and the clips, and nothing else.
set(release_folder MenuVoice)
install(TARGETS MenuVoice LIBRARY DESTINATION ${release_folder})
install(FILES ${PROJECT_SOURCE_DIR}/mod/config.ini DESTINATION ${release_folder})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/mod/extra DESTINATION ${release_folder})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME MenuVoice-${PROJECT_VERSION})
# The folder comes from the install destinations, not from the zip's name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
# The zip's path, for the tests: include(CPack) leaves CPACK_PACKAGE_FILE_NAME
# set to the source package's name.
set(MENUVOICE_RELEASE_ZIP ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
include(CPack)
