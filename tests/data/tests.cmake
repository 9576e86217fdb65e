# The data build's pieces are unit-tested through its library; the tests of the real outputs read
# the files under KORVANTA_DATA_ROOT that the data build wrote.
if(NOT TARGET korvanta_databuild)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data/lib ${CMAKE_BINARY_DIR}/data/lib)
endif()
target_link_libraries(korvanta_tests PRIVATE korvanta_databuild)

# Seeded random voyages between large and medium ports, planned by the router on the shipped
# data, must keep off the GSHHG shoreline (the 200-voyage run is the same tool by hand).
if(TARGET check_land)
  add_test(NAME DataVoyagesKeepOffLand
           COMMAND check_land --graph ${KORVANTA_DATA_ROOT}/bin/data/graph.enc
                   --ports ${KORVANTA_DATA_ROOT}/bin/data/ports.enc --mask ${KORVANTA_DATA_ROOT}/data/seamask.bin
                   --shoreline ${KORVANTA_DATA_ROOT}/data-work/shoreline_h.txt --voyages 50 --seed 7 --most 4)
endif()
