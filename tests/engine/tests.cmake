# Command-line checks of korvanta graph-info and nodes-route on a small graph:
#   a ─10─ b ═Suez Canal═ c ─Cocoli locks─ d      iso (no edges)
set(KORVANTA_GRAPH_CHECK ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
set(KORVANTA_SMALL_GRAPH ${CMAKE_SOURCE_DIR}/tests/fixtures/engine/small_graph.json)

add_test(NAME cli.graph-info.counts_and_merged_names
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=graph-info|--graph|${KORVANTA_SMALL_GRAPH}"
          -DEXPECT_RC=0 "-DEXPECT_OUT=nodes: 5\nedges: 3\npassages: 2\n|  Suez Canal\n  Panama Canal\n"
          -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.graph-info.damaged_file_exits_1
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=graph-info|--graph|${CMAKE_CURRENT_LIST_FILE}"
          -DEXPECT_RC=1 "-DEXPECT_ERR=korvanta graph-info: graph data set is not valid JSON" -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.graph-info.missing_file_exits_1
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=graph-info|--graph|/nonexistent/graph.json"
          -DEXPECT_RC=1 "-DEXPECT_ERR=korvanta graph-info: cannot read /nonexistent/graph.json" -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.nodes-route.prints_nm_and_node_count
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=nodes-route|a|d|--graph|${KORVANTA_SMALL_GRAPH}"
          -DEXPECT_RC=0 "-DEXPECT_OUT=nm: 40.500\npath: 4 nodes\n" -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.nodes-route.unreachable_exits_1
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=nodes-route|a|iso|--graph|${KORVANTA_SMALL_GRAPH}"
          -DEXPECT_RC=1 "-DEXPECT_ERR=korvanta nodes-route: no route from 'a' to 'iso'" -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.nodes-route.unknown_node_exits_2
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=nodes-route|a|ghost|--graph|${KORVANTA_SMALL_GRAPH}"
          -DEXPECT_RC=2 "-DEXPECT_ERR=korvanta nodes-route: unknown node 'ghost'" -P ${KORVANTA_GRAPH_CHECK})
add_test(NAME cli.nodes-route.one_id_exits_2_with_usage
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> "-DCMD=nodes-route|a|--graph|${KORVANTA_SMALL_GRAPH}"
          -DEXPECT_RC=2 "-DEXPECT_ERR=usage: korvanta nodes-route FROM_ID TO_ID" -P ${KORVANTA_GRAPH_CHECK})

# The installed graph (bin/data/graph.enc beside the program) exists when this build ran the data build.
if(KORVANTA_DATA)
  add_test(NAME cli.graph-info.installed_graph
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> -DCMD=graph-info -DEXPECT_RC=0 "-DEXPECT_OUT=nodes: |passages: " -P ${KORVANTA_GRAPH_CHECK})
endif()
