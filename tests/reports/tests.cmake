# korvanta report on the shipped data: the PDF passes qpdf, holds only embedded subset fonts and
# reads back through pdftotext; the Rotterdam → Singapore pages are rendered to PNG under
# <build>/report-tests/ for a person to look at.
set(report_data "|--graph|${KORVANTA_DATA_ROOT}/bin/data/graph.enc|--ports|${KORVANTA_DATA_ROOT}/bin/data/ports.enc")
set(report_data "${report_data}|--mask|${KORVANTA_DATA_ROOT}/data/seamask.bin|--land|${KORVANTA_DATA_ROOT}/data/land.geojson")
set(report_route "${report_data}")
set(report_data "${report_data}|--zones|${KORVANTA_DATA_ROOT}/data/zones.json|--loadline|${KORVANTA_DATA_ROOT}/data/loadline.json")
set(report_out ${CMAKE_BINARY_DIR}/report-tests)
function(korvanta_report_check name)
  add_test(NAME cli.report.${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DOUT=${report_out}/${name}.pdf ${ARGN}
                   -P ${CMAKE_SOURCE_DIR}/tests/cli/report_check.cmake)
endfunction()

if((KORVANTA_DATA AND KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR) OR EXISTS ${KORVANTA_DATA_ROOT}/bin/data/graph.enc)
  korvanta_report_check(rotterdam_singapore
    "-DCMD=report|NLRTM|SGSIN|--etd|2026-12-20T08:00Z|--speed|14${report_data}" -DPAGES=5
    -DPNG=${report_out}/rotterdam-singapore
    "-DEXPECT_TEXT=ROTTERDAM|SINGAPORE|NLRTM|SGSIN|8,519|20 Dec 2026|08:00 UTC|09:00 local · UTC+1 (CET)|14 Jan 2027|16:29 UTC|00:29 local · UTC+8|North Sea SOx+NOx ECA|Gulf of Aden|ECA-IN NSEA|Suez Canal|feed not read|The NAVAREA warnings could not be read for this report.|No e-NP volume covers this track.|Tropical all year")
  # A typed position: degree and prime signs in the port name, the map label and the cards.
  korvanta_report_check(typed_position_without_etd
    "-DCMD=report|57°40'N 011°40'E|NLRTM${report_data}" -DPAGES=5
    "-DEXPECT_TEXT=57° 40.0′ N 011° 40.0′ E|No ETD set|No ETA set|VOYAGE REPORT · 57° 40.0′ N")
  # Round the world one and a half times: over 40 clock changes, 2,000 track points and 600
  # route-file waypoints: the clock table gives way to the "… more" line, still five pages.
  korvanta_report_check(many_clock_changes
    "-DCMD=report|NLRTM|USNYC|SGSIN|JPYOK|USLAX|USNYC|NLRTM|SGSIN|JPYOK|USLAX|--etd|2026-12-20T08:00Z${report_data}"
    -DPAGES=5 "-DEXPECT_TEXT=49 CHANGES|more, the last UTC−5 at|660 on track|25 zone · 0 fuel C/O")
  # Without its zone table the report would claim the route crosses no area: refused instead.
  add_test(NAME cli.report.unreadable_zone_table_exits_1
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DCMD=report|NLRTM|SGSIN|--zones|${CMAKE_CURRENT_LIST_FILE}${report_route}" -DEXPECT_RC=1
                   "-DEXPECT_ERR=korvanta report: the zone table could not be read" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
endif()
add_test(NAME cli.report.bad_changeover_exits_2
         COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=report|NLRTM|SGSIN|--changeover|30" -DEXPECT_RC=2
                 "-DEXPECT_ERR=--changeover takes whole hours from 1 to 24" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
