# korvanta-services: its own GoogleTest program, each suite run over SQLite and over PostgreSQL
# (a throw-away cluster the program starts once on a free loopback port). Test files here end
# in _tests.cpp so that the core's test program does not pick them up.
if(TARGET korvanta_services_lib)
  file(GLOB KORVANTA_SERVICES_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_tests.cpp)
  add_executable(korvanta_services_tests ${KORVANTA_SERVICES_TEST_SOURCES})
  target_include_directories(korvanta_services_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${KORVANTA_ECCODES_INCLUDE})
  target_link_libraries(korvanta_services_tests PRIVATE korvanta_services_lib korvanta_warnings GTest::gtest_main)
  target_compile_definitions(korvanta_services_tests PRIVATE
    KORVANTA_SERVICES_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures"
    KORVANTA_ECCODES_SAMPLES="/usr/share/eccodes/samples")
  # One CTest test for the whole program, so that the PostgreSQL cluster starts once.
  add_test(NAME services.storage_both COMMAND korvanta_services_tests)
  set_tests_properties(services.storage_both PROPERTIES TIMEOUT 300)
endif()

if(TARGET korvanta-services)
  add_test(NAME services.command_line_https
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/services_cli.sh $<TARGET_FILE:korvanta-services>
                   ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  set_tests_properties(services.command_line_https PROPERTIES TIMEOUT 60)
endif()
