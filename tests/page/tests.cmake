# Browser tests of the real page: Debian's Chromium, headless, driven by playwright-core against
# korvanta-serve (the embedded page and the desktop's command functions) and the data build's
# data sets. One CTest test per test file.
if(KORVANTA_PAGE)
  find_program(KORVANTA_NODE node REQUIRED)
endif()
if(TARGET korvanta-serve AND KORVANTA_PAGE)
  file(GLOB KORVANTA_PAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  foreach(test_file ${KORVANTA_PAGE_TESTS})
    get_filename_component(name ${test_file} NAME_WE)
    if((name STREQUAL "account" OR name STREQUAL "assistant") AND NOT TARGET korvanta-services)
      continue()  # runs the page against our account service
    endif()
    add_test(NAME page.${name}
             COMMAND ${KORVANTA_NODE} ${CMAKE_CURRENT_LIST_DIR}/harness.mjs --serve $<TARGET_FILE:korvanta-serve>
                     --data-root ${KORVANTA_DATA_ROOT} --out ${CMAKE_BINARY_DIR}/page-tests ${test_file})
    # The planner test runs several voyages in one browser: about 200 s on 2 busy cores. Each file
    # has its own server, browser and output folder, so two files may run side by side; a high cost
    # starts the browser tests first, so the short native tests fill the other core meanwhile.
    set_tests_properties(page.${name} PROPERTIES TIMEOUT 600 COST 100)
  endforeach()
  # The account test runs our own account service beside the page.
  if(TEST page.account)
    set_tests_properties(page.account PROPERTIES ENVIRONMENT "KORVANTA_SERVICES=$<TARGET_FILE:korvanta-services>")
  endif()
  # The assistant test runs the account service with a stand-in model beside the page.
  if(TEST page.assistant)
    set_tests_properties(page.assistant PROPERTIES ENVIRONMENT "KORVANTA_SERVICES=$<TARGET_FILE:korvanta-services>")
  endif()
  # The panels and currents tests import a current climatology with the korvanta tool (NetCDF made by ncgen).
  find_program(KORVANTA_NCGEN ncgen)
  foreach(imports page.panels page.currents)
    if(TEST ${imports} AND TARGET korvanta AND KORVANTA_NCGEN)
      set_tests_properties(${imports} PROPERTIES ENVIRONMENT "KORVANTA_CLI=$<TARGET_FILE:korvanta>;KORVANTA_NCGEN=${KORVANTA_NCGEN}")
    endif()
  endforeach()
  # Saved voyages reload the page many times: about 600 s while the rest of the suite runs.
  if(TEST page.voyages)
    set_tests_properties(page.voyages PROPERTIES TIMEOUT 900 COST 400)
  endif()
  # The warnings test runs its own feed service beside the page; its failure cases wait out the
  # relay's time limit and plan a voyage each.
  if(TEST page.warnings)
    set_tests_properties(page.warnings PROPERTIES TIMEOUT 900 COST 200)
  endif()
  # The live features test runs its own incidents and forecast service beside the page; its failure
  # cases wait out the relay's time limit and plan a voyage each.
  if(TEST page.live_features)
    set_tests_properties(page.live_features PROPERTIES TIMEOUT 900 COST 200)
  endif()
  foreach(long page.planner page.editor page.startup)
    if(TEST ${long})
      set_tests_properties(${long} PROPERTIES COST 200)
    endif()
  endforeach()
endif()

# The page's pure helpers under Node, and its strict type check.
if(KORVANTA_PAGE)
  add_test(NAME page.helpers COMMAND ${KORVANTA_NODE} --test ${CMAKE_SOURCE_DIR}/ui/test/
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
  add_test(NAME page.typecheck COMMAND ${KORVANTA_NODE} ${CMAKE_SOURCE_DIR}/ui/node_modules/typescript/bin/tsc
           --noEmit -p ${CMAKE_SOURCE_DIR}/ui)
endif()
