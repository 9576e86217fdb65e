# The Debian package: built from this build, unpacked and started (see package_check.sh).
if(TARGET korvanta-desktop AND TARGET korvanta AND KORVANTA_DATA)
  add_test(NAME package.deb COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_check.sh ${CMAKE_BINARY_DIR}
                                         ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package.deb PROPERTIES TIMEOUT 400)
endif()
