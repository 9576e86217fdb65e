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
foreach(want "16 x 11 grid points" "0 to 10, 5 to 20" "full scale 2.1 m/s")
  string(FIND "${out}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "import output lacks \"${want}\":\n${out}")
  endif()
endforeach()
file(READ ${DIR}/data/currents/manifest.json manifest)
foreach(want "\"source\": \"Synthetic eastward jet\"" "\"units\": \"m/s\""
             "\"grid\": {\"width\": 16, \"height\": 11, \"lonMin\": 5, \"lonMax\": 20, \"latMin\": 0, \"latMax\": 10}"
             "\"uvMax\": 2.1" "\"months\": [\"01\", \"02\", \"03\", \"04\", \"05\", \"06\", \"07\", \"08\", \"09\", \"10\", \"11\", \"12\"]")
  string(FIND "${manifest}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "manifest lacks ${want}:\n${manifest}")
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
