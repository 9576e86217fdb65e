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
  # The Word reports (voyage and warnings), opened by LibreOffice in one start.
  add_test(NAME cli.report.word_documents_open_in_libreoffice
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DDATA=${report_data}" "-DROUTE_DATA=${report_route}"
                   -DFEED=${CMAKE_SOURCE_DIR}/tests/fixtures/reports/navwarn_feed.json -DOUT=${report_out}/docx
                   -P ${CMAKE_CURRENT_LIST_DIR}/docx_check.cmake)
  set_tests_properties(cli.report.word_documents_open_in_libreoffice PROPERTIES TIMEOUT 600)
  # The warnings report along the route: the fixture warnings near it, in route order, as a PDF.
  korvanta_report_check(warnings_along_the_route
    "-DCMD=warnings-report|NLRTM|SGSIN|--etd|2026-12-20T08:00Z|--speed|14${report_route}|--feed|${CMAKE_SOURCE_DIR}/tests/fixtures/reports/navwarn_feed.json|--now|2026-12-14T09:00Z"
    -DPAGES=2 -DPNG=${report_out}/warnings-route
    "-DEXPECT_TEXT=NAVAREA WARNINGS · ROTTERDAM → SINGAPORE|NAVAREA I United Kingdom|412/26    DOVER STRAIT. Survey vessel|NAVAREA IX Pakistan|0.0|ECDIS user chart NAVWARN|50NM ROTTERDAM-SINGAPORE|route passes through|KEEP CLEAR 2 MILES RADIUS OF 37-18N 011-12E.")
  # With a warnings feed, section 04 lists the fixture warnings near the route in route order.
  korvanta_report_check(with_warnings_feed
    "-DCMD=report|NLRTM|SGSIN|--etd|2026-12-20T08:00Z|--speed|14${report_data}|--feed|${CMAKE_SOURCE_DIR}/tests/fixtures/reports/navwarn_feed.json|--now|2026-12-14T09:00Z"
    -DPAGES=5 "-DEXPECT_TEXT=warnings ≤ 50 nm|NAVAREA I · III · IX · XI|8 WORLDWIDE|I United King|412/26|DOVER STRAIT. Survey vessel|In force at ETA|8,512|PLANNED 14 DEC 2026")
  # Without its zone table the report would claim the route crosses no area: refused instead.
  add_test(NAME cli.report.unreadable_zone_table_exits_1
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DCMD=report|NLRTM|SGSIN|--zones|${CMAKE_CURRENT_LIST_FILE}${report_route}" -DEXPECT_RC=1
                   "-DEXPECT_ERR=korvanta report: the zone table could not be read" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
endif()
add_test(NAME cli.report.bad_changeover_exits_2
         COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=report|NLRTM|SGSIN|--changeover|30" -DEXPECT_RC=2
                 "-DEXPECT_ERR=--changeover takes whole hours from 1 to 24" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
add_test(NAME cli.warnings_report.bad_feed_exits_1
         COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=warnings-report|--feed|${CMAKE_CURRENT_LIST_FILE}" -DEXPECT_RC=1
                 "-DEXPECT_ERR=The warnings could not be read: the warnings feed is not JSON" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
add_test(NAME cli.warnings_report.unknown_navarea_exits_2
         COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=warnings-report|--feed|x.json|--area|XXII" -DEXPECT_RC=2
                 "-DEXPECT_ERR='XXII' is not a NAVAREA numeral (I to XXI)" -P ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
