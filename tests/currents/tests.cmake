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
set(currents_common -DNCGEN=${KORVANTA_NCGEN} -DEXE=$<TARGET_FILE:korvanta> -DSAMPLES=${currents_fx}/jet_samples.txt)

# The jet fixture imported, then sampled by the native core and by the WebAssembly core.
add_test(NAME currents.import.jet_samples_native
  COMMAND ${CMAKE_COMMAND} ${currents_common} -DCDL=${currents_fx}/jet.cdl -DDIR=${CMAKE_BINARY_DIR}/currents-native
          -DPROBE=$<TARGET_FILE:current_probe> -P ${CMAKE_CURRENT_LIST_DIR}/import_check.cmake)
if(KORVANTA_WASM AND KORVANTA_WASM_JS)
  add_test(NAME currents.import.jet_samples_wasm
    COMMAND ${CMAKE_COMMAND} ${currents_common} -DCDL=${currents_fx}/jet.cdl -DDIR=${CMAKE_BINARY_DIR}/currents-wasm
            -DNODE=node -DWASM_JS=${KORVANTA_WASM_JS} -DPROBE_JS=${CMAKE_CURRENT_LIST_DIR}/current_probe.cjs
            -P ${CMAKE_CURRENT_LIST_DIR}/import_check.cmake)
endif()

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
