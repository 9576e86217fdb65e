# Runs `korvanta export … --format ID --out DIR/ID.out` for every id of IDS and checks that each
# file was written and that its first lines hold the text of EXPECT at the same place:
#   cmake -DEXE=<program> -DCMD=<words separated by "|"> -DDIR=<folder>
#         -DIDS=<ids separated by "|"> -DEXPECT=<texts separated by "|"> -P text_export_check.cmake
string(REPLACE "|" ";" words "${CMD}")
string(REPLACE "|" ";" ids "${IDS}")
string(REPLACE "|" ";" texts "${EXPECT}")
file(MAKE_DIRECTORY "${DIR}")
foreach(id text IN ZIP_LISTS ids texts)
  set(out "${DIR}/${id}.out")
  file(REMOVE "${out}")
  execute_process(COMMAND ${EXE} ${words} --format ${id} --out ${out} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "korvanta export --format ${id} failed (${rc}):\n${stdout}\n${stderr}")
  endif()
  file(SIZE "${out}" size)
  file(READ "${out}" head LIMIT 400)
  string(FIND "${head}" "${text}" at)
  if(size LESS 1000 OR at EQUAL -1)
    message(FATAL_ERROR "${id}: ${size} bytes, and the first lines lack \"${text}\":\n${head}")
  endif()
  message(STATUS "${id}: ${size} bytes")
endforeach()
