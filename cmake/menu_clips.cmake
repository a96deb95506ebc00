# The mod's clips as tools/menu_clips.tsv lists them, taken at configure from
# the table's one reader, tools/menu_clips.py (Python 3, found first as
# Python3_EXECUTABLE); a change to the table or the reader configures again.
# Sets
#   MENUVOICE_CLIP_TABLE    the table's path
#   MENUVOICE_CLIPS         the clip numbers, in the module's order
#   MENUVOICE_CLIP_COUNT    how many
#   MENUVOICE_CLIP_FOLDER   the mod's folder of the clips, with "/": extra/menu_maria
#   MENUVOICE_REDIRECT_ROWS the module's redirection table as C++ initialisers,
#                           one row a line (entry/menu_voice_redirects.h.in)
# A table the reader refuses stops the configure with the reader's one line,
# which names the table's line.
cmake_path(SET MENUVOICE_CLIP_TABLE NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../tools/menu_clips.tsv)
cmake_path(REPLACE_FILENAME MENUVOICE_CLIP_TABLE menu_clips.py OUTPUT_VARIABLE MENUVOICE_CLIP_READER)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${MENUVOICE_CLIP_TABLE} ${MENUVOICE_CLIP_READER})

function(menuvoice_read_clips)
  if(NOT Python3_EXECUTABLE)
    message(FATAL_ERROR "find_package(Python3 COMPONENTS Interpreter) before menu_clips.cmake: "
      "Python reads the clip table")
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${MENUVOICE_CLIP_READER}
      --cmake ${MENUVOICE_CLIP_TABLE}
    RESULT_VARIABLE status OUTPUT_VARIABLE answer ERROR_VARIABLE refusal
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    # The leading space keeps CMake from wrapping the reader's line.
    message(FATAL_ERROR " ${refusal}")
  endif()
  cmake_language(EVAL CODE "${answer}")  # MENUVOICE_CLIPS, _GAME_FOLDER, _CLIP_FOLDER

  # The game's paths as the module registers them: its own letter case, an
  # upper-case .WMA; the mod's files as suffixes of the mod folder's path.
  string(REPLACE [[\]] [[\\]] game_folder "${MENUVOICE_GAME_FOLDER}")
  string(REPLACE / [[\\]] clip_folder "${MENUVOICE_CLIP_FOLDER}")
  set(rows "")
  foreach(clip IN LISTS MENUVOICE_CLIPS)
    string(APPEND rows
      "    {\"${game_folder}\\\\${clip}.WMA\", \"\\\\${clip_folder}\\\\${clip}.wav\"},\n")
  endforeach()
  list(LENGTH MENUVOICE_CLIPS count)
  set(MENUVOICE_CLIPS ${MENUVOICE_CLIPS} PARENT_SCOPE)
  set(MENUVOICE_CLIP_COUNT ${count} PARENT_SCOPE)
  set(MENUVOICE_CLIP_FOLDER ${MENUVOICE_CLIP_FOLDER} PARENT_SCOPE)
  set(MENUVOICE_REDIRECT_ROWS "${rows}" PARENT_SCOPE)
endfunction()
menuvoice_read_clips()
