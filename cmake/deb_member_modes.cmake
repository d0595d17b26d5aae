# Run by CPack after it has packed (CPACK_POST_BUILD_SCRIPTS). CPack writes the three members of a .deb
# (debian-binary, control.tar.gz, data.tar.gz) as files made under the umask of whoever packs and copies
# their modes into the ar headers, so a .deb made under umask 002 would differ from one made under 022.
# This gives every member the mode that dpkg-deb writes, 0644, in place: the mode field of each 60-byte
# member header, found by walking the headers through their size fields.
# Before that, the shared library's package loses the ldconfig scripts that CPack adds to it: its trigger
# does that work (deb_drop_ldconfig_scripts.sh), and the program's package gains its Built-Using field,
# which CPack cannot write (deb_add_control_field.sh).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(package_name "${package}" NAME)
  if(package_name MATCHES "^libbrak0_")
    execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/deb_drop_ldconfig_scripts.sh" "${package}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: could not take out the ldconfig scripts")
    endif()
  endif()
  if(package_name MATCHES "^brak_" AND NOT CPACK_DEBIAN_BRAK_BUILT_USING STREQUAL "")
    execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/deb_add_control_field.sh" "${package}" Built-Using
                            "${CPACK_DEBIAN_BRAK_BUILT_USING}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: could not add its Built-Using field")
    endif()
  endif()
  file(SIZE "${package}" total)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS total)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none" sh
                            "${package}" ${mode_at} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: could not write the mode of the member at byte ${offset}")
    endif()
    # members start at even offsets
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
