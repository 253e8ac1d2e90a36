# The project's own folders: the one list that the build, the tests, the
# format check and `make format` read. The libraries come lowest layer first,
# each with its tests in tests/<folder>/.
set(OHMLET_LIBRARY_FOLDERS text json platform http console poll driver fields sim exporter)
set(OHMLET_SOURCE_FOLDERS ${OHMLET_LIBRARY_FOLDERS} tests bench fuzz)
