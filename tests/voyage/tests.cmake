# Command-line checks of `korvanta ports`: the search rows and the port card, on small fixtures
# and on the shipped port list.
set(KORVANTA_PORTS_CHECK ${CMAKE_SOURCE_DIR}/tests/cli/check_command.cmake)
set(KORVANTA_PORTS_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/voyage/ports_small.json)
set(KORVANTA_FACILITIES_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/voyage/facilities_small.json)

function(korvanta_ports_check name)
  add_test(NAME cli.ports.${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:korvanta> ${ARGN} -P ${KORVANTA_PORTS_CHECK})
endfunction()

korvanta_ports_check(search_ranks_a_locode_above_a_name_prefix
  "-DCMD=ports|search|SGSIN|--ports|${KORVANTA_PORTS_FIXTURE}" -DEXPECT_RC=0
  "-DEXPECT_FIRST=Singapore — SGSIN · Singapore|Sgsin Point — 10.00, 10.00")
korvanta_ports_check(search_lists_an_expanded_port_s_facilities
  "-DCMD=ports|search|rotter|--ports|${KORVANTA_PORTS_FIXTURE}|--facilities|${KORVANTA_FACILITIES_FIXTURE}|--expand|rtm"
  -DEXPECT_RC=0
  "-DEXPECT_FIRST=Rotterdam — NLRTM · Netherlands  (Hide the 5 terminals in Rotterdam)|    Pilot station|      Rotterdam — Pilot station|      Maas Center pilot boarding — Pilot station|    Terminals|      Maasvlakte Oil — Oil · Chem terminal [Oil]")
korvanta_ports_check(search_shows_a_position_s_coordinates
  "-DCMD=ports|search|ridge|--ports|${KORVANTA_PORTS_FIXTURE}|--settings|{\"coords\":\"dec\"}|--ids" -DEXPECT_RC=0
  "-DEXPECT_FIRST=Mid Atlantic Ridge [position] — 00.5000° N 025.2500° W  {pos}")
korvanta_ports_check(one_character_exits_2
  "-DCMD=ports|search|r|--ports|${KORVANTA_PORTS_FIXTURE}" -DEXPECT_RC=2
  "-DEXPECT_ERR=type at least 2 characters")
korvanta_ports_check(no_match_exits_1
  "-DCMD=ports|search|zzzz|--ports|${KORVANTA_PORTS_FIXTURE}" -DEXPECT_RC=1 "-DEXPECT_ERR=No port matches 'zzzz'.")
korvanta_ports_check(show_prints_the_card
  "-DCMD=ports|show|nl rtm|--ports|${KORVANTA_PORTS_FIXTURE}|--facilities|${KORVANTA_FACILITIES_FIXTURE}|--settings|{\"vessel\":{\"draftM\":23}}"
  -DEXPECT_RC=0
  "-DEXPECT_FIRST=Rotterdam|Flag: NL|Netherlands  [NLRTM]|Country: Netherlands|UN/LOCODE: NLRTM|Port size: Large|Max depth: 24 m|Max vessel: 400 m|Entry limits: tide dependent, pilot required|Pilot stations · 2|  Rotterdam|  Maas Center pilot boarding [Other]|Terminals · 3|  Maasvlakte Oil [Oil] [Chem]|  Waalhaven [Other]|  Euromax [Container]|Caution: Only 1.0 m under your 23 m draft|For planning only. Confirm with your ENCs onboard or port authorities.")
korvanta_ports_check(show_unknown_port_exits_1
  "-DCMD=ports|show|XXNOPE|--ports|${KORVANTA_PORTS_FIXTURE}" -DEXPECT_RC=1
  "-DEXPECT_ERR=No port has the id or UN/LOCODE 'XXNOPE'.")
korvanta_ports_check(unreadable_list_exits_1
  "-DCMD=ports|show|NLRTM|--ports|${KORVANTA_FACILITIES_FIXTURE}" -DEXPECT_RC=1
  "-DEXPECT_ERR=The port list is not a JSON array.")
korvanta_ports_check(bad_usage_exits_2
  "-DCMD=ports|find|x" -DEXPECT_RC=2 "-DEXPECT_ERR=usage: korvanta ports search TEXT")

# The shipped list: the installed data set when this build makes it, else the one of
# KORVANTA_DATA_ROOT named explicitly.
if(KORVANTA_DATA_ROOT STREQUAL CMAKE_BINARY_DIR)
  set(installed "")
else()
  set(installed "|--ports|${KORVANTA_DATA_ROOT}/bin/data/ports.enc")
endif()
foreach(pair "rotterdam=Rotterdam — NLRTM · Netherlands" "SGSIN=Singapore — SGSIN · Singapore"
             "santos=Santos — BRSSZ · Brazil" "los=Los Angeles — USLAX · United States")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 query)
  list(GET pair 1 first)
  korvanta_ports_check(shipped_list_ranks_${query}
    "-DCMD=ports|search|${query}${installed}" -DEXPECT_RC=0 "-DEXPECT_FIRST=${first}")
endforeach()
korvanta_ports_check(shipped_list_card
  "-DCMD=ports|show|SGSIN${installed}" -DEXPECT_RC=0 "-DEXPECT_FIRST=Singapore|Flag: SG|Singapore  [SGSIN]")
