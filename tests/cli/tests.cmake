# Command-line checks of the korvanta tool.
set(KORVANTA_CLI_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

add_test(NAME cli.position.reads_and_prints_every_form
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=position "-DARG=14°35.2'N 120°59.8'E"
          -DEXPECT_RC=0 "-DEXPECT_OUT=14.586667 120.996667|14° 35.2′ N 120° 59.8′ E"
          -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.position.joins_the_words
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=position|1.2897|103.8501" -DEXPECT_RC=0
          "-DEXPECT_OUT=01° 17′ 23″ N 103° 51′ 00″ E|01.2897° N 103.8501° E"
          -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.position.one_hemisphere_exits_2
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=position -DARG=12N -DEXPECT_RC=2
          "-DEXPECT_ERR=Give both hemispheres: N or S, and E or W" -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.position.no_argument_exits_2_with_usage
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=position -DEXPECT_RC=2
          "-DEXPECT_ERR=usage: korvanta position TEXT" -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.formats.lists_the_route_formats
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=formats -DEXPECT_RC=0
          "-DEXPECT_OUT=rtz          .rtz   RTZ — ECDIS standard (IEC 61174)|mecysRtz|furuno3000|asciiAsym    .txt   ASCII Full with Asymmetric XTD|sam          no ext SAM Electronics|totem        .csv   TOTEM Plus" -P ${KORVANTA_CLI_CHECK})
# Import: a third-party RTZ sample reads; the deliberately invalid one is refused with exit 2.
set(KORVANTA_RTZ_SAMPLES ${KORVANTA_SOURCE_DATA}/reference/rtz/samples)
add_test(NAME cli.import.reads_an_rtz_sample
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=import -DARG=${KORVANTA_RTZ_SAMPLES}/DefaultWaypoint.rtz
          -DEXPECT_RC=0 "-DEXPECT_OUT=Format    mecysRtz (ECDIS MECys PM3D2)|St John's, Newfoundland, Canada|Imported 12 waypoints · 1,849 nm"
          -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.import.json_names_the_format
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=import|--json"
          -DARG=${KORVANTA_RTZ_SAMPLES}/RTZ1.0MandatoryElementsAndAttributes.rtz -DEXPECT_RC=0
          "-DEXPECT_OUT=\"format\": \"rtz\"|\"dropped\": 0|\"coords\"" -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.import.damaged_file_exits_2
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=import -DARG=${KORVANTA_RTZ_SAMPLES}/GeometryTypeError.rtz
          -DEXPECT_RC=2 "-DEXPECT_ERR=Couldn't read that file: it may be damaged" -P ${KORVANTA_CLI_CHECK})
add_test(NAME cli.import.unknown_file_exits_2
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=import -DARG=${CMAKE_CURRENT_LIST_FILE}
          -DEXPECT_RC=2 "-DEXPECT_ERR=Not a route file Korvanta can read" -P ${KORVANTA_CLI_CHECK})

# korvanta pack on the small fixture graph, once per user-chart format: every pack is a ZIP that
# unzip accepts, with the route file, the zone charts (ENV split per type, SEC) and the warnings.
set(pack_fixture "--graph|${CMAKE_SOURCE_DIR}/tests/fixtures/engine/small_graph.json|--ports|${CMAKE_SOURCE_DIR}/tests/fixtures/voyage/ports_small.json")
set(pack_fixture "${pack_fixture}|--zones|${CMAKE_SOURCE_DIR}/tests/fixtures/exchange/pack_zones.json|--feed|${CMAKE_SOURCE_DIR}/tests/fixtures/exchange/pack_feed.json")
set(pack_root "2026-12-14 POSITION-POSITION")
foreach(pair "furuno-xml|USERCHART/ENV ECA POSITION-POSITION.xml" "jrc-uchm|USERCHART/SEC POSITION-POSITION.uchm"
             "jrc-uch|USERCHART/ECA.uch" "jrc-csv|USERCHART/NAVWARN 50NM POSITION-POSITION JRC user chart.csv"
             "transas-aiz|USERCHART/SEC POSITION-POSITION.aiz" "sperry-update|USERCHART/ENV ECA POSITION-POSITION.update"
             "kml|NAVWARN 50NM POSITION-POSITION.kml" "gpx|SEC POSITION-POSITION.gpx" "shapefile|ENV ECA POSITION-POSITION shapefile.zip"
             "geojson|NAVWARN 50NM POSITION-POSITION.geojson" "txt|SEC POSITION-POSITION.txt" "csv|ENV ECA POSITION-POSITION zones.csv"
             "json|NAVWARN 50NM POSITION-POSITION.json")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 chart)
  list(GET parts 1 file)
  add_test(NAME cli.pack.fixture_${chart}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta>
                   "-DCMD=pack|10N 20E|10N 20.7E|--target|rtz|--chart|${chart}|--split|--now|2026-12-14T09:00Z|${pack_fixture}"
                   -DDIR=${CMAKE_BINARY_DIR}/cli-pack-${chart}
                   "-DEXPECT=${pack_root}/ROUTE/|${pack_root}/${file}|${pack_root}/NAVWARN 50NM POSITION-POSITION"
                   -P ${CMAKE_CURRENT_LIST_DIR}/pack_check.cmake)
endforeach()
