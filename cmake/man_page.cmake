# Writes one generated manual page:
#   cmake -DBRAK=<program> -DOUT=<page> -DARGS=<arguments> [-DNAME_DESCRIPTION=<text>] [-DSEE_ALSO=<page>]
#         -P man_page.cmake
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

# A command that the program lists with no description prints an empty .Nd line, which leaves whatis
# and apropos nothing to answer with: the installed page carries NAME_DESCRIPTION there. SEE_ALSO (as
# "brak 7") is added as the last entry of SEE ALSO.
if(DEFINED NAME_DESCRIPTION AND NOT NAME_DESCRIPTION STREQUAL "")
  if(NOT page MATCHES "\n\\.Nd \n")
    message(FATAL_ERROR "'brak ${ARGS}' printed a NAME description of its own; drop NAME_DESCRIPTION for ${OUT}")
  endif()
  string(REPLACE "\n.Nd \n" "\n.Nd ${NAME_DESCRIPTION}\n" page "${page}")
endif()
if(DEFINED SEE_ALSO AND NOT SEE_ALSO STREQUAL "")
  if(page MATCHES "\n\\.Sh SEE ALSO\n(\\.Xr [^\n]*\n)*$")
    string(REGEX REPLACE "\n$" " ,\n.Xr ${SEE_ALSO}\n" page "${page}")
  else()
    string(APPEND page ".Sh SEE ALSO\n.Xr ${SEE_ALSO}\n")
  endif()
endif()

file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
