# Imports the jet and plans 5N 10E → 5N 14E at 8 kn with --optimise: a December departure
# takes the longer track through the jet along 6 N and saves time against the shortest track
# along 5 N; a January departure, with the weaker jet, keeps to the shortest track.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${NCGEN} -o ${DIR}/field.nc ${CDL} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ncgen failed: ${err}")
endif()
execute_process(COMMAND ${EXE} currents import ${DIR}/field.nc --data ${DIR}/data RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import failed: ${err}")
endif()
set(route ${EXE} route "5N 10E" "5N 14E" --graph ${GRAPH} --ports ${PORTS} --speed 8 --optimise
          --currents ${DIR}/data/currents)

function(expect label out texts)
  foreach(t IN LISTS texts)
    string(FIND "${out}" "${t}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: output lacks \"${t}\":\n${out}")
    endif()
  endforeach()
endfunction()

# December (jet 2.1 m/s = 4.08 kn; full scale 2.1 m/s, so "still" water decodes to +0.0082 m/s,
# 0.016 kn east): the optimised track 84.7 + 119.4 + 84.7 = 288.9 nm. Its diagonal edges are
# sampled at 5.25 N and 5.75 N, a quarter and three quarters of the jet: along ≈ cross ≈ 1.44 kn,
# 84.7 / (√(64 − 1.44²) + 1.44) = 9.10 h each; the middle edge 119.4 / (8 + 4.08) = 9.88 h;
# 28.08 h in all. The shortest track, 2 × 119.6 = 239.2 nm at 8.016 kn, takes 29.85 h:
# 1.77 h saved.
execute_process(COMMAND ${route} --etd 2027-12-01T00:00Z RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "route failed (${rc}): ${out}${err}")
endif()
expect(December "${out}" "Distance  289 nm;Currents  December average;Current route  239 nm  1 d 6 h;Time saved vs current route  1h 46m;Riding December currents at your set speed.")
execute_process(COMMAND ${route} --etd 2027-12-01T00:00Z --json RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(JSON month GET "${out}" month)
string(JSON pair GET "${out}" pair)
string(JSON saved GET "${out}" savedHours)
string(JSON optNm GET "${out}" route totalNm)
string(JSON distNm GET "${out}" shortest totalNm)
if(NOT month STREQUAL "12" OR NOT pair OR NOT saved GREATER 0.5 OR NOT optNm GREATER 288 OR NOT distNm LESS 240)
  message(FATAL_ERROR "December JSON: month ${month}, pair ${pair}, saved ${saved} h, ${optNm} nm against ${distNm} nm")
endif()

# January: the jet of 1 m/s does not pay for the 50 nm detour.
execute_process(COMMAND ${route} --etd 2027-01-15T00:00Z RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "route failed (${rc}): ${out}${err}")
endif()
expect(January "${out}" "Distance  239 nm;Currents  January average;Current route  the same track;Already the fastest track for January currents.")

# Without an installed climatology the voyage is planned for distance with the program's message.
execute_process(COMMAND ${EXE} route "5N 10E" "5N 14E" --graph ${GRAPH} --ports ${PORTS} --optimise --currents ${DIR}/none
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(missing "${err}" "Ocean-currents data unavailable")
expect(missing "${out}" "Distance  239 nm")
