# Prints the library folders of folders.cmake on one line, blank-separated,
# for the scripts that walk them (scripts/tidy.sh).
include(${CMAKE_CURRENT_LIST_DIR}/folders.cmake)
list(JOIN OHMLET_LIBRARY_FOLDERS " " folders)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${folders}")
