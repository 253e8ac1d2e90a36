# Packs the Windows programs, stripped, and their README into one zip, in a
# folder of the project's name and version, so that unpacking it on the
# Windows machine is the whole installation. The README gets CR LF line ends
# for Notepad.
# Usage: cmake -DOUT=zip -DSTAGE=dir -DFOLDER=name -DREADME=text -DSTRIP=strip
#              "-DPROGRAMS=exe;exe..." -P windows_zip.cmake
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/${FOLDER}")
foreach(program ${PROGRAMS})
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${STRIP}" -o "${STAGE}/${FOLDER}/${name}" "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}: ${result}")
  endif()
endforeach()
file(READ "${README}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${STAGE}/${FOLDER}/README.txt" "${text}")
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip "${FOLDER}"
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUT}: ${result}")
endif()
