# The desktop host: its own GoogleTest program over korvanta_host_lib (the host does not link
# the planning core), and the end-to-end check of korvanta-desktop under a virtual display.
# Test files here end in _tests.cpp so that the core's test program does not pick them up.
if(TARGET korvanta_host_lib)
  file(GLOB KORVANTA_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_tests.cpp)
  add_executable(korvanta_host_tests ${KORVANTA_HOST_TEST_SOURCES})
  target_include_directories(korvanta_host_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(korvanta_host_tests PRIVATE korvanta_host_assets korvanta_host_lib korvanta_warnings
                        GTest::gtest_main GTest::gmock)
  # The relay's tests talk HTTPS to a loopback server (cpp-httplib) with a certificate that
  # OpenSSL makes for each run.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KORVANTA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(korvanta_host_tests PRIVATE PkgConfig::KORVANTA_HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
  gtest_discover_tests(korvanta_host_tests TEST_PREFIX "host." DISCOVERY_TIMEOUT 60)
endif()

if(TARGET korvanta-desktop)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KORVANTA_X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(host_make_dataset ${CMAKE_CURRENT_LIST_DIR}/make_dataset.cpp)
  target_link_libraries(host_make_dataset PRIVATE korvanta_host_lib korvanta_warnings)
  add_executable(host_x11_window ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp)
  target_link_libraries(host_x11_window PRIVATE PkgConfig::KORVANTA_X11 korvanta_warnings)
  set_target_properties(host_make_dataset host_x11_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME host.desktop_end_to_end
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop_e2e.sh $<TARGET_FILE:korvanta-desktop>
                   $<TARGET_FILE:host_make_dataset> $<TARGET_FILE:host_x11_window> ${KORVANTA_DATA_ROOT}
                   ${CMAKE_BINARY_DIR}/host-e2e)
  set_tests_properties(host.desktop_end_to_end PROPERTIES TIMEOUT 120)
endif()

if(TARGET korvanta-serve)
  add_test(NAME host.serve_loopback
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/serve_check.sh $<TARGET_FILE:korvanta-serve> ${CMAKE_BINARY_DIR}/host-e2e)
  set_tests_properties(host.serve_loopback PROPERTIES TIMEOUT 60)
endif()
