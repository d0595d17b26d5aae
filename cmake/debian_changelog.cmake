# Writes the Debian changelog of the package from CHANGELOG.md:
#   cmake -DIN=CHANGELOG.md -DOUT=<changelog> -DPACKAGE=brak -DMAINTAINER=<name <mail>> -P debian_changelog.cmake
#
# Every "## VERSION (YYYY-MM-DD)" section becomes one entry, "PACKAGE (VERSION) unstable", its
# "- " items becoming "  * " items with their continuation lines indented to match, and a trailer dated
# midnight UTC of the section's day. Backquotes are dropped; the rest of the text is kept as it is.

file(STRINGS "${IN}" lines)

# Midnight UTC of a civil date, in seconds since 1970 (the days-from-civil count, March-based years).
function(epoch_of_day year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

set(text "")
set(open_entry "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version ${CMAKE_MATCH_1})
    math(EXPR year "${CMAKE_MATCH_2}")
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    string(APPEND text "${open_entry}")
    epoch_of_day(${year} ${month} ${day} seconds)
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(open_entry "\n -- ${MAINTAINER}  ${stamp}\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${IN}: the heading '${line}' is not '## VERSION (YYYY-MM-DD)'")
  elseif(open_entry STREQUAL "")
    # The title and the introduction before the first release.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${IN}: the line '${line}' is neither an item nor its continuation")
  endif()
endforeach()
if(open_entry STREQUAL "")
  message(FATAL_ERROR "${IN} holds no release section")
endif()
string(APPEND text "${open_entry}")
string(REPLACE "`" "" text "${text}")

file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
