# The data build's pieces are unit-tested through its library; the tests of the real outputs read
# the files under KORVANTA_DATA_ROOT that the data build wrote.
if(NOT TARGET korvanta_databuild)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data/lib ${CMAKE_BINARY_DIR}/data/lib)
endif()
target_link_libraries(korvanta_tests PRIVATE korvanta_databuild)

