cmake_minimum_required(VERSION 3.25)

# Builds the page from ui/ into a folder for the asset table, touching the stamp only when a
# file of the page changed (so that an unchanged page is not packed and linked again).
#   cmake -DNODE=… -DUI=<ui folder> -DWASM=<folder of korvanta_core.js/.wasm>
#         -DDATA_ROOT=<folder whose data/ holds land.geojson, seamask.bin, routeing_merged.json>
#         -DSTAGING=<scratch folder> -DOUT=<page folder> -DSTAMP=<stamp file>
#         [-DFONTS=<folder of the report fonts>] -P build_page.cmake
foreach(var NODE UI WASM DATA_ROOT STAGING OUT STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_page.cmake: ${var} is not set")
  endif()
endforeach()

# The data assets the page loads itself (the data sets come through get_data instead).
set(assets land.geojson land.bin land_overview.geojson seamask.bin routeing_merged.json)

file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING}/data)
foreach(asset ${assets})
  if(NOT EXISTS ${DATA_ROOT}/data/${asset})
    message(FATAL_ERROR "The page needs ${DATA_ROOT}/data/${asset}: build the data sets (KORVANTA_DATA) "
                        "or point KORVANTA_DATA_ROOT at a build that has them")
  endif()
  file(COPY ${DATA_ROOT}/data/${asset} DESTINATION ${STAGING}/data)
endforeach()
# The zone layers' and reference layers' files: a page without them shows those layers empty.
foreach(asset timezones.json loadline.json zones.json navareas.json countries.json pilots.json facilities.json
              navtex.json dsc.json)
  if(EXISTS ${DATA_ROOT}/data/${asset})
    file(COPY ${DATA_ROOT}/data/${asset} DESTINATION ${STAGING}/data)
  endif()
endforeach()
foreach(f korvanta_core.js korvanta_core.wasm)
  if(NOT EXISTS ${WASM}/${f})
    message(FATAL_ERROR "The page needs ${WASM}/${f} (the core's WebAssembly build)")
  endif()
endforeach()

if(NOT DEFINED WEB_DOMAIN)
  set(WEB_DOMAIN "")
endif()
if(NOT DEFINED VERSION)
  message(FATAL_ERROR "build_page.cmake: VERSION is not set")
endif()
execute_process(COMMAND ${NODE} ${UI}/build.mjs ${STAGING}/page --wasm ${WASM} --data ${STAGING}/data
                        --web-domain "${WEB_DOMAIN}" --version "${VERSION}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ui/build.mjs failed (${rc}); is ui/node_modules installed (cd ui && npm ci)?")
endif()

# The report fonts, fetched by the page as report/fonts/<file> when it writes a PDF.
if(DEFINED FONTS AND NOT FONTS STREQUAL "")
  file(GLOB fonts ${FONTS}/*.ttf)
  if(NOT fonts)
    message(FATAL_ERROR "The page needs the report fonts in ${FONTS}")
  endif()
  file(COPY ${fonts} DESTINATION ${STAGING}/page/report/fonts)
endif()

# Mirror the staged page into OUT.
set(changed FALSE)
file(GLOB_RECURSE staged RELATIVE ${STAGING}/page ${STAGING}/page/*)
foreach(f ${staged})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${STAGING}/page/${f} ${OUT}/${f}
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(NOT differs EQUAL 0)
    get_filename_component(dir ${OUT}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${STAGING}/page/${f} ${OUT}/${f})
    set(changed TRUE)
  endif()
endforeach()
if(EXISTS ${OUT})
  file(GLOB_RECURSE existing RELATIVE ${OUT} ${OUT}/*)
  foreach(f ${existing})
    if(NOT f IN_LIST staged)
      file(REMOVE ${OUT}/${f})
      set(changed TRUE)
    endif()
  endforeach()
endif()
if(changed OR NOT EXISTS ${STAMP})
  file(TOUCH ${STAMP})
endif()
