# Writes the GSHHG high-resolution shoreline (every level: sea coasts, lakes, islands in lakes,
# ponds) as GMT's multisegment text, through a temporary file so that a failed run leaves nothing.
#   cmake -DGMT=<gmt> -DOUT=<file> -P dump_shoreline.cmake
execute_process(
  COMMAND ${GMT} coast -Rd -Dh -A0/0/4 -M -W
  OUTPUT_FILE ${OUT}.part
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
file(SIZE ${OUT}.part size)
if(NOT rc EQUAL 0 OR size LESS 1000000)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "gmt coast could not write the GSHHG shoreline (needs Debian's gmt and gmt-gshhg-high, "
                      "see scripts/setup): ${err}")
endif()
file(RENAME ${OUT}.part ${OUT})
