# Read by CPack for each generator as it packs. A .deb takes its Depends from dpkg-shlibdeps, which CPack
# runs on the files that file(1) calls ELF; without either tool CPack would make a .deb with no Depends
# at all and report success, so packing stops here instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool IN ITEMS dpkg-shlibdeps file)
    find_program(brak_tool_${tool} ${tool})
    if(NOT brak_tool_${tool})
      message(FATAL_ERROR "the .deb needs ${tool} to compute its Depends "
                          "(as root: apt-get install dpkg-dev file)")
    endif()
  endforeach()
endif()

# The time stamps inside the packages (every file's, and the archives') are SOURCE_DATE_EPOCH, so that
# packing one build tree twice gives the same files. Where it is not set, it is the time of the source's
# last commit, or, without git, midnight UTC of the newest release's date in CHANGELOG.md.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_BRAK_SOURCE_DIR}" log -1 --format=%ct OUTPUT_VARIABLE brak_epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE brak_failed ERROR_QUIET)
  if(brak_failed OR NOT brak_epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_BRAK_SOURCE_DIR}/CHANGELOG.md" brak_release REGEX "^## [^ ]+ \\([0-9-]+\\)$" LIMIT_COUNT 1)
    if(NOT brak_release MATCHES "\\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      message(FATAL_ERROR "no commit and no dated release in CHANGELOG.md to date the packages: set SOURCE_DATE_EPOCH")
    endif()
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s OUTPUT_VARIABLE brak_epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE brak_failed)
    if(brak_failed)
      message(FATAL_ERROR "could not read the date ${CMAKE_MATCH_1}")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${brak_epoch}")
endif()
