# The Debian package korvanta_<version>_amd64.deb (scripts/package; `cpack -G DEB` in the build
# folder). Layout:
#   /usr/lib/korvanta/              korvanta-desktop, korvanta and data/ beside them: both programs
#                                   find their data sets and the bridge lock in their own folder
#   /usr/bin/                       relative links to the two programs
#   /usr/share/applications, icons  the desktop entry and its icon
#   /usr/share/man/man1             manual pages
#   /usr/share/doc/korvanta/        copyright (licences), CREDITS (data credits), changelog
# Dependencies are read from the shared libraries the programs link (dpkg-shlibdeps).
if(NOT TARGET korvanta-desktop OR NOT TARGET korvanta OR NOT KORVANTA_DATA)
  return()
endif()

set(KORVANTA_PKG_LIBDIR lib/korvanta)
set(KORVANTA_PKG_STAGE ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${KORVANTA_PKG_STAGE})
foreach(program korvanta korvanta-desktop)
  file(CREATE_LINK ../${KORVANTA_PKG_LIBDIR}/${program} ${KORVANTA_PKG_STAGE}/${program} SYMBOLIC)
endforeach()
foreach(page korvanta.1 korvanta-desktop.1 changelog)
  if(page STREQUAL "changelog")
    configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${KORVANTA_PKG_STAGE}/changelog @ONLY)
  else()
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${page} ${KORVANTA_PKG_STAGE}/${page} @ONLY)
  endif()
  # Debian wants these compressed with gzip -9n (no name or time stamp: the same bytes every build).
  execute_process(COMMAND gzip -9nf -k ${KORVANTA_PKG_STAGE}/${page} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${KORVANTA_PKG_STAGE}/${page}")
  endif()
endforeach()

set(KORVANTA_PKG_FILE_PERMS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS korvanta korvanta-desktop RUNTIME DESTINATION ${KORVANTA_PKG_LIBDIR})
install(FILES ${KORVANTA_DATA_ROOT}/bin/data/graph.enc ${KORVANTA_DATA_ROOT}/bin/data/ports.enc
              ${KORVANTA_DATA_ROOT}/data/seamask.bin ${KORVANTA_DATA_ROOT}/data/land.bin
        DESTINATION ${KORVANTA_PKG_LIBDIR}/data PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})
# The reference lists `korvanta stations` reads beside the program (the window has its own copies
# inside the page).
install(FILES ${KORVANTA_DATA_ROOT}/data/navareas.json ${KORVANTA_DATA_ROOT}/data/navtex.json
              ${KORVANTA_DATA_ROOT}/data/dsc.json ${KORVANTA_DATA_ROOT}/data/facilities.json
        DESTINATION ${KORVANTA_PKG_LIBDIR}/data PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})
install(FILES ${KORVANTA_PKG_STAGE}/korvanta ${KORVANTA_PKG_STAGE}/korvanta-desktop DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvanta.desktop DESTINATION share/applications
        PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvanta.svg DESTINATION share/icons/hicolor/scalable/apps
        PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})
install(FILES ${KORVANTA_PKG_STAGE}/korvanta.1.gz ${KORVANTA_PKG_STAGE}/korvanta-desktop.1.gz
        DESTINATION share/man/man1 PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/packaging/CREDITS
              ${KORVANTA_PKG_STAGE}/changelog.gz
        DESTINATION share/doc/korvanta PERMISSIONS ${KORVANTA_PKG_FILE_PERMS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvanta developers <packages@korvanta.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "marine voyage planner for ships' officers and shore staff")
# CPack puts the summary above as the synopsis line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvanta plans port-to-port voyages over real shipping lanes, keeps them on
navigable water, lets canals and straits be blocked, times them and shows
them on a chart. It works fully offline.
.
This package holds the planner window (korvanta-desktop), the command-line
tool (korvanta) and the lane graph, port list and sea mask they read.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
