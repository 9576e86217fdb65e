# Runs `korvanta export … --format ID --out DIR/ID.out` for every id of IDS and checks that each
# file was written and begins as its format does:
#   cmake -DEXE=<program> -DCMD=<words separated by "|"> -DDIR=<folder>
#         -DIDS=<id=beginning;...> -P text_export_check.cmake
# A beginning may hold "\t" for a TAB; the beginnings are compared with the file's first bytes.
string(REPLACE "|" ";" words "${CMD}")
file(MAKE_DIRECTORY "${DIR}")
string(REPLACE "," ";" pairs "${IDS}")
foreach(pair IN LISTS pairs)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} id)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 beginning)
  string(REPLACE "\\t" "\t" beginning "${beginning}")
  set(out "${DIR}/${id}.out")
  file(REMOVE "${out}")
  execute_process(COMMAND ${EXE} ${words} --format ${id} --out ${out} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "korvanta export --format ${id} failed (${rc}):\n${stdout}\n${stderr}")
  endif()
  file(SIZE "${out}" size)
  string(LENGTH "${beginning}" n)
  file(READ "${out}" head LIMIT ${n})
  if(size LESS 200 OR NOT head STREQUAL beginning)
    message(FATAL_ERROR "${id}: ${size} bytes beginning \"${head}\", not \"${beginning}\"")
  endif()
  message(STATUS "${id}: ${size} bytes")
endforeach()
