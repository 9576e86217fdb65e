# Command-line checks of `korvanta route` and `korvanta passages` on the shipped data: the
# data set of KORVANTA_DATA_ROOT named explicitly, so that a build without the data step can
# run them.
set(KORVANTA_ROUTE_CHECK ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
set(route_data "|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc|--ports|${KORVANTA_DATA_ROOT}/bin/data/ports.enc")
set(route_mask "|--mask|${KORVANTA_DATA_ROOT}/data/seamask.bin|--land|${KORVANTA_DATA_ROOT}/data/land.geojson")

function(korvanta_route_check name)
  add_test(NAME cli.route.${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> ${ARGN} -P ${KORVANTA_ROUTE_CHECK})
endfunction()

# The data step of this build writes them before the tests run; another build's must exist now.
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   (EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc AND EXISTS ${KORVANTA_DATA_ROOT}/data/seamask.bin))
  korvanta_route_check(rotterdam_singapore_via_suez
    "-DCMD=route|NLRTM|SGSIN|--etd|2026-03-01T08:00Z${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=From  Rotterdam (NLRTM)|To    Singapore (SGSIN)|Via Suez Canal|ETA  2026-03-|at 14.0 kn")
  korvanta_route_check(avoiding_suez_and_the_arctic_rounds_the_cape
    "-DCMD=route|Rotterdam|Singapore|--avoid|Suez Canal|--avoid|Northeast Passage|--avoid|Northwest Passage${route_data}${route_mask}"
    -DEXPECT_RC=0 "-DEXPECT_OUT=Avoiding  Northeast Passage, Northwest Passage, Suez Canal"
    "-DREJECT_OUT=Via Suez Canal|Bab-el-Mandeb")
  korvanta_route_check(shanghai_los_angeles_json
    "-DCMD=route|CNSHA|USLAX|--json${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=\"locode\": \"CNSHA\"|\"totalNm\"|\"coords\"|\"wpts\"" "-DREJECT_OUT=Panama")
  korvanta_route_check(via_stop_and_typed_position
    "-DCMD=route|NLRTM|DEHAM|54.5N 7.5E${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Via   54° 30.0′ N 007° 30.0′ E|Leg 1  Rotterdam (NLRTM) → 54° 30.0′ N|Leg 2")
  korvanta_route_check(inland_position_is_refused
    "-DCMD=route|48N 10E|SGSIN${route_data}${route_mask}" -DEXPECT_RC=2
    "-DEXPECT_ERR=That position is on land, ")
  korvanta_route_check(unknown_port_is_refused
    "-DCMD=route|Atlantis|SGSIN${route_data}${route_mask}" -DEXPECT_RC=2
    "-DEXPECT_ERR=no port, UN/LOCODE or position matches 'Atlantis'")
  korvanta_route_check(unknown_passage_is_refused
    "-DCMD=route|NLRTM|SGSIN|--avoid|Suez${route_data}${route_mask}" -DEXPECT_RC=2
    "-DEXPECT_ERR='Suez' is not a passage of the lane graph")
  korvanta_route_check(without_a_mask_says_so
    "-DCMD=route|NLRTM|SGSIN|--mask|${KORVANTA_DATA_ROOT}/data/no-such-seamask.bin${route_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Via Suez Canal" "-DEXPECT_ERR=sea mask unavailable — waypoints join the network at one node")
  korvanta_route_check(passages_lists_the_gates
    "-DCMD=passages|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc" -DEXPECT_RC=0
    "-DEXPECT_OUT=Panama Canal  |Suez Canal  |Kiel Canal  " "-DREJECT_OUT=Miraflores")
endif()
korvanta_route_check(bad_usage_exits_2 "-DCMD=route|NLRTM" -DEXPECT_RC=2 "-DEXPECT_ERR=usage: korvanta route FROM TO")
korvanta_route_check(bad_speed_exits_2 "-DCMD=route|NLRTM|SGSIN|--speed|fast" -DEXPECT_RC=2
  "-DEXPECT_ERR=the speed must be a number of knots from 1 to 40")

# The voyage's clock and load lines on the shipped data.
set(zone_data "|--loadline|${KORVANTA_DATA_ROOT}/data/loadline.json")
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   (EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc AND EXISTS ${KORVANTA_DATA_ROOT}/data/loadline.json))
  korvanta_route_check(clock_rotterdam_singapore
    "-DCMD=clock|NLRTM|SGSIN|--etd|2027-03-27T12:00Z${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=ETD   2027-03-27 12:00 UTC  ·  Mar 27, 2027 · 13:00 UTC+1 CET|UTC+8|Port clock  Europe/Amsterdam (departure) changes to UTC+2 CEST (summer time) at 2027-03-28 01:00 UTC|Ship's clock  |Night  ")
  korvanta_route_check(clock_needs_an_etd
    "-DCMD=clock|NLRTM|SGSIN${route_data}${route_mask}" -DEXPECT_RC=2 "-DEXPECT_ERR=give the departure time with --etd")
  korvanta_route_check(loadline_north_atlantic_in_january
    "-DCMD=loadline|NLRTM|USNYC|--etd|2027-01-10T08:00Z${route_data}${route_mask}${zone_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=North Atlantic Winter Seasonal Zone|: Winter")
  korvanta_route_check(loadline_north_atlantic_in_july
    "-DCMD=loadline|NLRTM|USNYC|--etd|2027-07-10T08:00Z${route_data}${route_mask}${zone_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=North Atlantic Winter Seasonal Zone|: Summer")
endif()
