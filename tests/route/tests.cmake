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
    "-DEXPECT_OUT=From  Rotterdam (NLRTM)|To    Singapore (SGSIN)|Passages  |Suez Canal|ETA  2026-03-|at 14.0 kn"
    "-DREJECT_OUT=Via Suez Canal")
  korvanta_route_check(suez_blocked_alone_rounds_the_cape_by_default
    "-DCMD=route|NLRTM|SGSIN|--avoid|Suez Canal${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Avoiding  Northeast Passage, Northwest Passage, Suez Canal|Arctic    passages avoided by default"
    "-DREJECT_OUT=Suez Canal,|Bab-el-Mandeb|Bering Strait")
  korvanta_route_check(hamburg_shanghai_goes_by_suez_by_default
    "-DCMD=route|DEHAM|CNSHA${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Suez Canal" "-DREJECT_OUT=Bering Strait|Caution")
  korvanta_route_check(hamburg_shanghai_with_arctic_allowed_in_december_carries_the_caution
    "-DCMD=route|DEHAM|CNSHA|--allow-arctic|--etd|2026-12-01T08:00Z${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Northeast Passage|Caution   The route crosses the Northeast Passage outside its usual navigation season"
    "-DREJECT_OUT=Arctic    passages avoided")
  korvanta_route_check(a_port_inside_the_arctic_limits_needs_allow_arctic
    "-DCMD=route|NLRTM|Prudhoe Bay${route_data}${route_mask}" -DEXPECT_RC=2
    "-DEXPECT_ERR=lies on the Northwest Passage, which is avoided by default: Arctic waters are ice-bound most of the year. Add --allow-arctic to plan it.")
  korvanta_route_check(murmansk_is_reachable_by_default
    "-DCMD=route|NLRTM|RUMMK${route_data}${route_mask}" -DEXPECT_RC=0 "-DEXPECT_OUT=To    Murmansk (RUMMK)")
  korvanta_route_check(a_port_name_is_found_by_the_port_search
    "-DCMD=route|Rotterdam|New York${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=From  Rotterdam (NLRTM)|To    New York City (USNYC)")
  korvanta_route_check(an_unreadable_position_gets_the_readers_message
    "-DCMD=route|91N 0E|NLRTM${route_data}${route_mask}" -DEXPECT_RC=2 "-DEXPECT_ERR=korvanta route: '91N 0E': ")
  korvanta_route_check(avoiding_suez_and_the_arctic_rounds_the_cape
    "-DCMD=route|Rotterdam|Singapore|--avoid|Suez Canal|--avoid|Northeast Passage|--avoid|Northwest Passage${route_data}${route_mask}"
    -DEXPECT_RC=0 "-DEXPECT_OUT=Avoiding  Northeast Passage, Northwest Passage, Suez Canal"
    "-DREJECT_OUT=Via Suez Canal|Bab-el-Mandeb")
  korvanta_route_check(shanghai_los_angeles_json
    "-DCMD=route|CNSHA|USLAX|--json${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=\"locode\": \"CNSHA\"|\"totalNm\"|\"coords\"|\"wpts\"" "-DREJECT_OUT=Panama")
  korvanta_route_check(via_stop_and_typed_position
    "-DCMD=route|NLRTM|DEHAM|54.5N 7.5E${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=Via   54° 30.0′ N 007° 30.0′ E\n|Leg 1  Rotterdam (NLRTM) → 54° 30.0′ N|Leg 2")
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
    "-DEXPECT_OUT=Suez Canal" "-DEXPECT_ERR=sea mask unavailable — waypoints join the network at one node")
  set(routeing "|--routeing|${KORVANTA_DATA_ROOT}/data/routeing_merged.json")
  korvanta_route_check(json_gives_the_room_of_legs_in_the_dover_lanes
    "-DCMD=route|NLRTM|FRLEH|--json${route_data}${route_mask}${routeing}" -DEXPECT_RC=0
    "-DEXPECT_OUT=\"laneRoom\": |\"port\": |\"stbd\": |\"mirrored\": ")
  korvanta_route_check(damaged_routeing_data_plans_without_lane_room
    "-DCMD=route|NLRTM|FRLEH|--json${route_data}${route_mask}|--routeing|${CMAKE_CURRENT_LIST_FILE}" -DEXPECT_RC=0
    "-DEXPECT_OUT=\"totalNm\"" "-DREJECT_OUT=laneRoom"
    "-DEXPECT_ERR=korvanta route: routeing data unavailable: XTD is not held to traffic lanes (routeing_merged.json: ")
  korvanta_route_check(routeing_info_counts_by_source_and_kind
    "-DCMD=routeing-info${routeing}|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc" -DEXPECT_RC=0
    "-DEXPECT_OUT=measures: |  osm |  noaa |  lane |  zone |boundary segments: |short lane edges: |OpenStreetMap contributors|NOAA")
  # Distance tables: every cell is the route between its two stops; a bad stop in a file is
  # reported by line, the rest is still worked out, and the exit status says a stop was left out.
  korvanta_route_check(table_reports_bad_lines_and_works_out_the_rest
    "-DCMD=table|--from-file|${CMAKE_SOURCE_DIR}/tests/fixtures/table_stops.txt|--to|SGSIN|Rotterdam${route_data}${route_mask}"
    -DEXPECT_RC=2
    "-DEXPECT_OUT=Distance (nm)|Rotterdam (NLRTM)  8,519      0|Hamburg (DEHAM)    8,769    312|Sea time at 14 kn|25d 08h"
    "-DEXPECT_ERR=table_stops.txt line 4: no port, UN/LOCODE or position matches 'Atlantis'")
  korvanta_route_check(table_csv_square_at_a_set_speed
    "-DCMD=table|NLRTM|SGSIN|--csv|--speed|20|--avoid|Suez Canal${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=from,from_locode,to,to_locode,distance_nm,sea_time_h,via|Rotterdam,NLRTM,Rotterdam,NLRTM,0.0,0.0,|Rotterdam,NLRTM,Singapore,SGSIN,11"
    "-DREJECT_OUT=Suez Canal")
  add_test(NAME cli.route.table_of_100_ports_matches_single_routes
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DSTOPS=${CMAKE_SOURCE_DIR}/tests/fixtures/table_100_ports.txt
                   -DCOUNT=100 "-DDATA=${route_data}${route_mask}" "-DPAIRS=0:57|13:99|42:7|88:31|99:0|64:65|5:94"
                   -P ${CMAKE_SOURCE_DIR}/tests/cli/table_check.cmake)
  korvanta_route_check(table_unknown_passage_exits_2
    "-DCMD=table|NLRTM|SGSIN|--avoid|Atlantis Canal${route_data}" -DEXPECT_RC=2
    "-DEXPECT_ERR='Atlantis Canal' is not a passage of the lane graph")
  korvanta_route_check(passages_lists_the_gates
    "-DCMD=passages|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc" -DEXPECT_RC=0
    "-DEXPECT_OUT=Panama Canal  |Suez Canal  |Kiel Canal  " "-DREJECT_OUT=Miraflores")
endif()
korvanta_route_check(routeing_info_damaged_file_exits_1 "-DCMD=routeing-info|--routeing|${CMAKE_CURRENT_LIST_FILE}"
  -DEXPECT_RC=1 "-DEXPECT_ERR=korvanta routeing-info: routeing_merged.json: ")
korvanta_route_check(bad_usage_exits_2 "-DCMD=route|NLRTM" -DEXPECT_RC=2 "-DEXPECT_ERR=usage: korvanta route FROM TO")
korvanta_route_check(bad_speed_exits_2 "-DCMD=route|NLRTM|SGSIN|--speed|fast" -DEXPECT_RC=2
  "-DEXPECT_ERR=the speed must be a number of knots from 1 to 40")

# korvanta export on the shipped data: the files validate against the RTZ 1.0 schema.
set(KORVANTA_RTZ_SCHEMA ${KORVANTA_SOURCE_DATA}/reference/rtz/schemas/rtz-1_0.xsd)
if(EXISTS ${KORVANTA_RTZ_SCHEMA} AND ((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc))
  foreach(format rtz mecysRtz furuno3000)
    add_test(NAME cli.export.rotterdam_singapore_${format}
             COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                     "-DCMD=export|NLRTM|SGSIN|--format|${format}|--etd|2026-03-01T08:00Z${route_data}${route_mask}"
                     -DOUT=${CMAKE_BINARY_DIR}/cli-export-${format}.rtz -DSCHEMA=${KORVANTA_RTZ_SCHEMA}
                     -P ${CMAKE_SOURCE_DIR}/tests/cli/export_check.cmake)
  endforeach()
  # Every text format from the same command, each file beginning as its format does.
  add_test(NAME cli.export.rotterdam_singapore_text_formats
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DCMD=export|NLRTM|SGSIN|--etd|2026-03-01T08:00Z${route_data}${route_mask}"
                   -DDIR=${CMAKE_BINARY_DIR}/cli-export-text
                   "-DIDS=furuno|ascii|asciiAsym|csv|spreadsheet|admiralty|eglobeCb|chartPilot|totem|jrcCsv|raytheonCvt|rut|mecysTxt|sam|simradNavtor"
                   "-DEXPECT=CHN_LIMIT_STBD|CHN_LIMIT\tPLANNED|CHN_LIMIT_STBD|Rotterdam - Singapore,,2026-03-01 08:00:00,|\"Hours from ETD\"|51.900000\t4.483333|51.9|CatalogName|WPT Longtitude|// ROUTE SHEET|Route Rotterdam - Singapore|Version 1.2|Start time: 2026/03/01 08:00:00    UTC|ATLAS/PS-Ev2.0|Navtor Route Format"
                   -P ${CMAKE_SOURCE_DIR}/tests/cli/text_export_check.cmake)
  # Every XML and binary route format through the command line.
  add_test(NAME cli.export.rotterdam_singapore_xml_and_binary_formats
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DCMD=export|NLRTM|SGSIN|--etd|2026-03-01T08:00Z${route_data}${route_mask}"
                   "-DIDS=gpx|furunoGpx|kml|spos|rt4|rux|rt3|bridgeMate|nacos|sperry|eglobeRte|rtx|bonVoyage|jrcRtm|jrcRtn|jrcRta|maxSeaWpt"
                   -DDIR=${CMAKE_BINARY_DIR}/cli-export-formats
                   -P ${CMAKE_SOURCE_DIR}/tests/cli/export_formats_check.cmake)
  korvanta_route_check(export_unknown_format
    "-DCMD=export|NLRTM|SGSIN|--format|nosuch${route_data}" -DEXPECT_RC=2
    "-DEXPECT_ERR=unknown format 'nosuch' (see korvanta formats)")
  korvanta_route_check(export_needs_a_format
    "-DCMD=export|NLRTM|SGSIN${route_data}" -DEXPECT_RC=2 "-DEXPECT_ERR=--format is needed")
endif()

# The voyage's clock and load lines on the shipped data.
set(zone_data "|--loadline|${KORVANTA_DATA_ROOT}/data/loadline.json")
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   (EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc AND EXISTS ${KORVANTA_DATA_ROOT}/data/loadline.json))
  korvanta_route_check(clock_rotterdam_singapore
    "-DCMD=clock|NLRTM|SGSIN|--etd|2027-03-27T12:00Z${route_data}${route_mask}" -DEXPECT_RC=0
    "-DEXPECT_OUT=ETD   2027-03-27 12:00 UTC  ·  Mar 27, 2027 · 13:00 UTC+1 CET|UTC+8|Port clock  Europe/Brussels (departure) changes to UTC+2 CEST (summer time) at 2027-03-28 01:00 UTC|Ship's clock  |Night  ")
  korvanta_route_check(clock_needs_an_etd
    "-DCMD=clock|NLRTM|SGSIN${route_data}${route_mask}" -DEXPECT_RC=2 "-DEXPECT_ERR=give the departure time with --etd")
  korvanta_route_check(loadline_north_atlantic_in_january
    "-DCMD=loadline|NLRTM|USNYC|--etd|2027-01-10T08:00Z${route_data}${route_mask}${zone_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=North Atlantic Winter Seasonal Zone|: Winter")
  korvanta_route_check(loadline_north_atlantic_in_july
    "-DCMD=loadline|NLRTM|USNYC|--etd|2027-07-10T08:00Z${route_data}${route_mask}${zone_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=North Atlantic Winter Seasonal Zone|: Summer")
endif()
# korvanta edit-check: a planned voyage converted into editor waypoints, and a route file whose
# leg runs over the Isle of Wight.
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   (EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc AND EXISTS ${KORVANTA_DATA_ROOT}/data/seamask.bin))
  set(routeing "|--routeing|${KORVANTA_DATA_ROOT}/data/routeing_merged.json")
  korvanta_route_check(edit_check_converts_a_planned_voyage
    "-DCMD=edit-check|NLRTM|SGSIN|--etd|2026-03-01T08:00Z${route_data}${route_mask}${routeing}" -DEXPECT_RC=0
    "-DEXPECT_OUT=   1  Rotterdam |Singapore |No findings")
  korvanta_route_check(edit_check_file_finds_the_leg_over_the_isle_of_wight
    "-DCMD=edit-check|${CMAKE_SOURCE_DIR}/tests/fixtures/edit_route_isle_of_wight.json${route_mask}${routeing}|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc"
    -DEXPECT_RC=1 "-DEXPECT_OUT=bad   The leg to WP 3 crosses land|WP 3 is reached 3.8 h after its locked ETA|ETA locks: Arriving at WP 3 by then needs 102.1 kn: too fast. Pick a later ETA.")
endif()
korvanta_route_check(edit_check_unreadable_route_exits_2 "-DCMD=edit-check|${CMAKE_CURRENT_LIST_FILE}" -DEXPECT_RC=2
  "-DEXPECT_ERR=is not a route in JSON")

# Risk and environmental zones on the shipped data: the zones of a route with the group sentences,
# and the ECA exit, entry and fuel change-over waypoints of an RTZ export, which still validates.
set(risk_zones "|--zones|${KORVANTA_DATA_ROOT}/data/zones.json")
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR
   (EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc AND EXISTS ${KORVANTA_DATA_ROOT}/data/zones.json))
  korvanta_route_check(zones_rotterdam_singapore
    "-DCMD=zones|NLRTM|SGSIN${route_data}${route_mask}${risk_zones}" -DEXPECT_RC=0
    "-DEXPECT_OUT=eca           North Sea SOx+NOx ECA|eca           Mediterranean ECA|special-area  Red Sea area|special-area  Gulf of Aden area|war-risk      Gulf / Arabian Sea / S. Red Sea war-risk|hra           Somali Basin / Gulf of Aden (former HRA)|Security: Your route crosses 3 security areas, including the |Environment: Your route crosses 6 environmental areas and runs |inside Emission Control Areas — about ")
  # NAVAREAs, the departure's pilot boarding places and the radio stations along the route.
  set(station_data "|--navareas|${KORVANTA_DATA_ROOT}/data/navareas.json|--navtex|${KORVANTA_DATA_ROOT}/data/navtex.json")
  set(station_data "${station_data}|--dsc|${KORVANTA_DATA_ROOT}/data/dsc.json|--facilities|${KORVANTA_DATA_ROOT}/data/facilities.json")
  korvanta_route_check(stations_rotterdam_singapore
    "-DCMD=stations|NLRTM|SGSIN${route_data}${route_mask}${station_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=NAVAREAs in route order: I, II, III, IX, VIII, XI|Pilot boarding places at Rotterdam: none in the shipped list|  Netherlands Coast Guard (NL, NAVAREA I)|    518 kHz · international  B1 P  0230 0630 1030 1430 1830 2230 UTC|  Singapore (SG, NAVAREA XI)|DSC coast stations within 150 nm of the route")
  korvanta_route_check(stations_port_said_lists_its_pilot_boarding_places
    "-DCMD=stations|EGPSD|GRPIR${route_data}${route_mask}${station_data}" -DEXPECT_RC=0
    "-DEXPECT_OUT=NAVAREAs in route order: III|Pilot boarding places at Bur Sa'id:|  Port Said Harbour  31° 21.3′ N 032° 21.0′ E")
  korvanta_route_check(stations_bad_band_exits_2
    "-DCMD=stations|NLRTM|SGSIN${route_data}${station_data}|--band|hf" -DEXPECT_RC=2
    "-DEXPECT_ERR=korvanta stations: --band takes intl, local or both, not ")
  korvanta_route_check(stations_unreadable_list_exits_1
    "-DCMD=stations|NLRTM|SGSIN${route_data}${station_data}|--navtex|${CMAKE_BINARY_DIR}/no-such-navtex.json" -DEXPECT_RC=1
    "-DEXPECT_ERR=no-such-navtex.json could not be read")
  korvanta_route_check(zones_unreadable_table_exits_1
    "-DCMD=zones|NLRTM|SGSIN${route_data}|--zones|${CMAKE_BINARY_DIR}/no-such-zones.json" -DEXPECT_RC=1
    "-DEXPECT_ERR=korvanta zones: the zone table could not be read (cannot read ")
  if(EXISTS ${KORVANTA_RTZ_SCHEMA})
    add_test(NAME cli.export.new_york_rotterdam_zone_waypoints
             COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                     "-DCMD=export|USNYC|NLRTM|--format|rtz|--speed|14|--changeover|2${route_data}${route_mask}${risk_zones}"
                     -DOUT=${CMAKE_BINARY_DIR}/cli-export-zones.rtz -DSCHEMA=${KORVANTA_RTZ_SCHEMA}
                     "-DEXPECT_OUT=name=\"ECA-OUT NAATL\"|name=\"C/O-NSEA\"|name=\"ECA-IN NSEA\""
                     -P ${CMAKE_SOURCE_DIR}/tests/cli/export_check.cmake)
  endif()
  korvanta_route_check(export_changeover_hours_checked
    "-DCMD=export|USNYC|NLRTM|--format|rtz|--changeover|30" -DEXPECT_RC=2
    "-DEXPECT_ERR=--changeover takes whole hours from 1 to 24, not '30'")
endif()

# korvanta pack on the shipped data: Rotterdam → Singapore with an RTZ route file, Furuno zone
# and warnings user charts, the warnings list and the voyage report, in a ZIP unzip accepts.
if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc)
  set(pack_data "${route_data}${route_mask}|--zones|${KORVANTA_DATA_ROOT}/data/zones.json")
  set(pack_feed "--feed|${CMAKE_SOURCE_DIR}/tests/fixtures/reports/navwarn_feed.json|--now|2026-12-14T09:00Z")
  add_test(NAME cli.pack.rotterdam_singapore_rtz
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DREPORT=report|NLRTM|SGSIN|--etd|2026-12-20T08:00Z|--speed|14${pack_data}|--loadline|${KORVANTA_DATA_ROOT}/data/loadline.json"
                   "-DCMD=pack|NLRTM|SGSIN|--target|rtz|--etd|2026-12-20T08:00Z|--speed|14${pack_data}|${pack_feed}"
                   -DDIR=${CMAKE_BINARY_DIR}/cli-pack
                   "-DEXPECT=2026-12-14 ROTTERDAM-SINGAPORE/ROUTE/|.rtz|2026-12-14 ROTTERDAM-SINGAPORE/USERCHART/ENV |2026-12-14 ROTTERDAM-SINGAPORE/USERCHART/SEC ROTTERDAM-SINGAPORE|2026-12-14 ROTTERDAM-SINGAPORE/USERCHART/NAVWARN 50NM ROTTERDAM-SINGAPORE|2026-12-14 ROTTERDAM-SINGAPORE/NAVWARN 50NM ROTTERDAM-SINGAPORE.txt|2026-12-14 ROTTERDAM-SINGAPORE/voyage.pdf"
                   -P ${CMAKE_SOURCE_DIR}/tests/cli/pack_check.cmake)
  add_test(NAME cli.pack.unknown_chart_format_exits_2
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=pack|NLRTM|SGSIN|--target|rtz|--chart|dxf|--out|x.zip"
                   -DEXPECT_RC=2 "-DEXPECT_ERR=unknown user-chart format 'dxf'" -P ${KORVANTA_CLI_CHECK})
endif()
