# Writes one generated manual page: cmake -DBRAK=<program> -DOUT=<page> -DARGS=<arguments> -P man_page.cmake
#
# The pages are never kept by hand but printed by the freshly built program; this script is what lets a
# failing run stop the build instead of leaving a truncated page behind. The program dates a page with the
# day it runs; when SOURCE_DATE_EPOCH is set, the .Dd line is replaced by that day (in UTC, as string
# TIMESTAMP reads the variable), so two builds of one commit print the same pages.

separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(
  COMMAND "${BRAK}" ${args}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'brak ${ARGS}' failed (${status}); no manual page written to ${OUT}")
endif()
if(page STREQUAL "")
  message(FATAL_ERROR "'brak ${ARGS}' printed nothing; no manual page written to ${OUT}")
endif()
if(NOT page MATCHES "^\\.Dd [^\n]*\n")
  message(FATAL_ERROR "'brak ${ARGS}' printed no .Dd line first; no manual page written to ${OUT}")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds")
  endif()
  string(TIMESTAMP day "%B %d, %Y" UTC)
  string(REGEX REPLACE "^\\.Dd [^\n]*\n" ".Dd ${day}\n" page "${page}")
endif()

file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
