# Makes the NetCDF file from CDL with ncgen, imports it into DIR and samples what was installed
# with the native PROBE or, with PROBE_JS, with the WebAssembly core in NODE.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${NCGEN} -o ${DIR}/field.nc ${CDL} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ncgen failed: ${err}")
endif()
execute_process(COMMAND ${EXE} currents import ${DIR}/field.nc --data ${DIR}/data RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import failed (${rc}): ${out}${err}")
endif()
# EXPECT: texts (separated by "|") that the import's output and the manifest must hold.
file(READ ${DIR}/data/currents/manifest.json manifest)
string(REPLACE "|" ";" wants "${EXPECT}")
foreach(want IN LISTS wants)
  string(FIND "${out}${manifest}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "neither the import output nor the manifest holds ${want}:\n${out}${manifest}")
  endif()
endforeach()
if(DEFINED PROBE_JS)
  execute_process(COMMAND ${NODE} ${PROBE_JS} ${WASM_JS} ${DIR}/data/currents ${SAMPLES} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND ${PROBE} ${DIR}/data/currents ${SAMPLES} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "samples differ (${rc}):\n${out}${err}")
endif()
message(STATUS "${out}")
