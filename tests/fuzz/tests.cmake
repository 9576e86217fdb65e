# Short libFuzzer runs inside the test command: the sea-mask decoder, and the host's command
# channel (page messages through the dispatcher); longer runs by hand with scripts/fuzz-seamask
# SECONDS and scripts/fuzz-host SECONDS. Needs clang-14 and libfuzzer-14-dev (scripts/setup).
find_program(KORVANTA_CLANGXX14 clang++-14)
if(KORVANTA_CLANGXX14)
  add_test(NAME fuzz.seamask COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-seamask 20 ${CMAKE_BINARY_DIR}/fuzz)
  set_tests_properties(fuzz.seamask PROPERTIES TIMEOUT 300 LABELS fuzz)
  if(TARGET korvanta_host_lib)
    add_test(NAME fuzz.host_messages
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-host 15 ${CMAKE_BINARY_DIR}/fuzz ${CMAKE_BINARY_DIR}/host/generated
                     ${KORVANTA_GENERATED_DIR})
    set_tests_properties(fuzz.host_messages PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
  # The ZIP reader, the same way (scripts/fuzz-zip SECONDS for longer runs).
  add_test(NAME fuzz.zip COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-zip 20 ${CMAKE_BINARY_DIR}/fuzz)
  set_tests_properties(fuzz.zip PROPERTIES TIMEOUT 300 LABELS fuzz)
  # Route import: recognition and every reader (scripts/fuzz-import SECONDS for longer runs).
  add_test(NAME fuzz.import COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-import 20 ${CMAKE_BINARY_DIR}/fuzz)
  set_tests_properties(fuzz.import PROPERTIES TIMEOUT 300 LABELS fuzz)
else()
  message(WARNING "clang++-14 not found: the sea-mask fuzz test is skipped (run scripts/setup)")
endif()
