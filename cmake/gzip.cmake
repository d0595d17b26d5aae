# Compresses one file as Debian wants manual pages and changelogs compressed:
#   cmake -DIN=<file> -DOUT=<file.gz> -P gzip.cmake
# -9 is the best compression; -n leaves the name and time stamp out of the header, so the output depends on
# the content alone.

execute_process(
  COMMAND gzip -9n -c "${IN}"
  OUTPUT_FILE "${OUT}.tmp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "gzip -9n of ${IN} failed (${status})")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
