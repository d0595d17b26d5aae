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
