# English short names of the ISO 3166-1 regions as a C++ table, generated at build time from
# Debian's iso-codes (/usr/share/iso-codes/json/iso_3166-1.json).
#
# Included by core/CMakeLists.txt: appends the generated source to KORVANTA_CORE_SOURCES (the
# native and the WebAssembly build alike). Run with `cmake -DINPUT=… -DOUTPUT=… -P` it writes the
# table: {alpha-2 code, ISO short name, common short name or ""}, sorted by code.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" doc)
  string(JSON count LENGTH "${doc}" "3166-1")
  math(EXPR last "${count} - 1")
  set(rows "")
  foreach(i RANGE ${last})
    string(JSON entry GET "${doc}" "3166-1" ${i})
    string(JSON code GET "${entry}" alpha_2)
    string(JSON name GET "${entry}" name)
    string(JSON common ERROR_VARIABLE missing GET "${entry}" common_name)
    if(missing)
      set(common "")
    endif()
    if(NOT code MATCHES "^[A-Z][A-Z]$")
      message(FATAL_ERROR "${INPUT}: unexpected alpha_2 code '${code}'")
    endif()
    foreach(var name common)
      string(REPLACE "\\" "\\\\" ${var} "${${var}}")
      string(REPLACE "\"" "\\\"" ${var} "${${var}}")
      string(REPLACE ";" "\\073" ${var} "${${var}}")
    endforeach()
    list(APPEND rows "    {\"${code}\", \"${name}\", \"${common}\"},")
  endforeach()
  list(SORT rows)
  list(LENGTH rows n)
  list(JOIN rows "\n" body)
  file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT} by core/voyage/countries.cmake; do not edit.
#include \"voyage/countries.hpp\"

namespace korvanta::voyage::detail {

const RegionName kRegionNames[] = {
${body}
};
const std::size_t kRegionNameCount = ${n};

}  // namespace korvanta::voyage::detail
")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(KORVANTA_ISO_3166_JSON /usr/share/iso-codes/json/iso_3166-1.json CACHE FILEPATH
    "ISO 3166-1 region list of Debian's iso-codes")
if(NOT EXISTS ${KORVANTA_ISO_3166_JSON})
  message(FATAL_ERROR "${KORVANTA_ISO_3166_JSON} not found: run scripts/setup (Debian package iso-codes)")
endif()
set(KORVANTA_REGION_NAMES_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/region_names.cpp)
add_custom_command(
  OUTPUT ${KORVANTA_REGION_NAMES_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${KORVANTA_ISO_3166_JSON} -DOUTPUT=${KORVANTA_REGION_NAMES_CPP}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${KORVANTA_ISO_3166_JSON} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Generating the ISO 3166-1 region-name table"
  VERBATIM)
list(APPEND KORVANTA_CORE_SOURCES ${KORVANTA_REGION_NAMES_CPP})
