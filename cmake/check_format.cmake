# Fails when a C++ source of the project differs from what clang-format makes of it.
file(GLOB_RECURSE sources
  ${ROOT}/text/*.[ch]* ${ROOT}/json/*.[ch]* ${ROOT}/console/*.[ch]* ${ROOT}/platform/*.[ch]*
  ${ROOT}/driver/*.[ch]* ${ROOT}/tools/*.[ch]* ${ROOT}/tests/*.[ch]* ${ROOT}/bench/*.[ch]*
  ${ROOT}/fuzz/*.[ch]*)
list(FILTER sources INCLUDE REGEX "\\.(h|cpp|c)$")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format: the files above need formatting (run make format)")
endif()
