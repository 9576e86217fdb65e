# The currents importer (korvanta currents import) and the current field read back from what it
# installs: NetCDF fixtures are made with ncgen from the CDL text in fixtures/.
find_program(KORVANTA_NCGEN ncgen)
if(NOT KORVANTA_NCGEN)
  message(WARNING "ncgen not found (netcdf-bin): the currents importer tests are skipped (run scripts/setup)")
  return()
endif()
add_executable(current_probe ${CMAKE_CURRENT_LIST_DIR}/current_probe.cpp)
target_link_libraries(current_probe PRIVATE korvanta_core korvanta_warnings)

set(currents_fx ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set(currents_common -DNCGEN=${KORVANTA_NCGEN} -DEXE=$<TARGET_FILE:korvanta>)
set(jet_expect "16 x 11 grid points|0 to 10, 5 to 20|full scale 2.1 m/s|\"source\": \"Synthetic eastward jet\"|\"units\": \"m/s\"")
set(jet_expect "${jet_expect}|\"grid\": {\"width\": 16, \"height\": 11, \"lonMin\": 5, \"lonMax\": 20, \"latMin\": 0, \"latMax\": 10}")
set(jet_expect "${jet_expect}|\"uvMax\": 2.1|\"months\": [\"01\", \"02\", \"03\", \"04\", \"05\", \"06\", \"07\", \"08\", \"09\", \"10\", \"11\", \"12\"]")
set(jet_import -DCDL=${currents_fx}/jet.cdl -DSAMPLES=${currents_fx}/jet_samples.txt "-DEXPECT=${jet_expect}")

# The jet fixture imported, then sampled by the native core and by the WebAssembly core.
add_test(NAME currents.import.jet_samples_native
  COMMAND ${CMAKE_COMMAND} ${currents_common} ${jet_import} -DDIR=${CMAKE_BINARY_DIR}/currents-native
          -DPROBE=$<TARGET_FILE:current_probe> -P ${CMAKE_CURRENT_LIST_DIR}/import_check.cmake)
if(KORVANTA_WASM AND KORVANTA_WASM_JS)
  add_test(NAME currents.import.jet_samples_wasm
    COMMAND ${CMAKE_COMMAND} ${currents_common} ${jet_import} -DDIR=${CMAKE_BINARY_DIR}/currents-wasm
            -DNODE=node -DWASM_JS=${KORVANTA_WASM_JS} -DPROBE_JS=${CMAKE_CURRENT_LIST_DIR}/current_probe.cjs
            -P ${CMAKE_CURRENT_LIST_DIR}/import_check.cmake)
endif()
# Longitudes 0…270 E (uo/vo, no standard names) become −90…180 with the columns reordered.
add_test(NAME currents.import.longitudes_past_180_wrap
  COMMAND ${CMAKE_COMMAND} ${currents_common} -DCDL=${currents_fx}/wrap.cdl -DSAMPLES=${currents_fx}/wrap_samples.txt
          "-DEXPECT=\"lonMin\": -90, \"lonMax\": 180|\"uvMax\": 0.4|\"source\": \"field.nc\""
          -DDIR=${CMAKE_BINARY_DIR}/currents-wrap -DPROBE=$<TARGET_FILE:current_probe>
          -P ${CMAKE_CURRENT_LIST_DIR}/import_check.cmake)

# Malformed files: each refused with its sentence, the climatology installed before untouched.
foreach(case
    "no_north|no northward sea water velocity"
    "eleven_months|the time dimension has 11 steps; a monthly climatology has 12"
    "flat_north|u and v have different dimensions"
    "half_missing|in February at 0, 1 u has a value and v has none"
    "absurd|in July at 1, 1 the current (12.5, 0) m/s is beyond 10 m/s"
    "uneven|the latitudes are not evenly spaced"
    "knots|u is in 'knots', not in m s-1 or cm s-1"
    "text|cannot be read as NetCDF")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 why)
  if(name STREQUAL "text")
    set(input -DNC=${currents_fx}/bad_text.nc)
  else()
    set(input -DCDL=${currents_fx}/bad_${name}.cdl)
  endif()
  add_test(NAME currents.import.refuses_${name}
    COMMAND ${CMAKE_COMMAND} ${currents_common} ${input} -DDIR=${CMAKE_BINARY_DIR}/currents-bad-${name}
            "-DEXPECT_ERR=${why}" -P ${CMAKE_CURRENT_LIST_DIR}/refuse_check.cmake)
endforeach()

# korvanta route --optimise over the jet: in December the jet makes the longer track faster, in
# January it does not.
add_test(NAME currents.route.optimise_over_imported_jet
  COMMAND ${CMAKE_COMMAND} ${currents_common} -DCDL=${currents_fx}/jet.cdl -DDIR=${CMAKE_BINARY_DIR}/currents-route
          -DGRAPH=${currents_fx}/jet_graph.json -DPORTS=${CMAKE_SOURCE_DIR}/tests/fixtures/voyage/ports_small.json
          -P ${CMAKE_CURRENT_LIST_DIR}/route_check.cmake)
