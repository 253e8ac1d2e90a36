# Packs the Windows programs (linked stripped) and their README into one zip,
# in a folder of the project's name and version, so that unpacking it on the
# Windows machine is the whole installation. The README gets CR LF line ends
# for Notepad.
# Usage: cmake -DOUT=zip -DSTAGE=dir -DFOLDER=name -DREADME=text
#              "-DPROGRAMS=exe;exe..." -P windows_zip.cmake
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/${FOLDER}")
file(COPY ${PROGRAMS} DESTINATION "${STAGE}/${FOLDER}")
file(READ "${README}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${STAGE}/${FOLDER}/README.txt" "${text}")
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip "${FOLDER}"
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUT}: ${result}")
endif()
