# Installed layout of brak: the program, its manual pages, shell completions and the packages made from them.
#
# This file has two roles. Included from the top-level CMakeLists.txt it declares the install rules, the
# manual-page generation and CPack. Run as a script (cmake -DBRAK=... -DOUT=... -DARGS=... -P this-file)
# it writes one manual page: the pages are never kept by hand but printed by the freshly built program, and
# the script is what lets a failing run stop the build instead of leaving a truncated page behind.

if(CMAKE_SCRIPT_MODE_FILE)
  separate_arguments(args UNIX_COMMAND "${ARGS}")
  execute_process(
    COMMAND "${BRAK}" ${args}
    OUTPUT_FILE "${OUT}.tmp"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${OUT}.tmp")
    message(FATAL_ERROR "'brak ${ARGS}' failed (${status}); no manual page written to ${OUT}")
  endif()
  file(SIZE "${OUT}.tmp" size)
  if(size EQUAL 0)
    file(REMOVE "${OUT}.tmp")
    message(FATAL_ERROR "'brak ${ARGS}' printed nothing; no manual page written to ${OUT}")
  endif()
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

include(GNUInstallDirs)

install(TARGETS brak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages. Each entry is "file|arguments": the page and the command line that prints it.
# The set is closed under SEE ALSO: the root page names brak-comb, brak-gen, brak-help and brak-man, and
# the pages of gen and comb, which have no subcommands, name none.
set(BRAK_MAN_PAGE_DIR ${PROJECT_BINARY_DIR}/man/man1)
set(brak_man_pages
    "brak.1|man"
    "brak-gen.1|gen -man"
    "brak-comb.1|comb -man"
    "brak-help.1|man help"
    "brak-man.1|man man")
set(BRAK_MAN_PAGES "")
foreach(entry IN LISTS brak_man_pages)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} page)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 page_args)
  set(output ${BRAK_MAN_PAGE_DIR}/${page})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRAK_MAN_PAGE_DIR}
    COMMAND ${CMAKE_COMMAND} "-DBRAK=$<TARGET_FILE:brak>" "-DOUT=${output}" "-DARGS=${page_args}" -P
            ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS brak ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating manual page ${page} from 'brak ${page_args}'"
    VERBATIM)
  list(APPEND BRAK_MAN_PAGES ${output})
endforeach()
add_custom_target(brak_man_pages ALL DEPENDS ${BRAK_MAN_PAGES})
install(FILES ${BRAK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completions, each where its shell looks for completions that a package ships.
set(BRAK_COMPLETION_DIR ${PROJECT_SOURCE_DIR}/completions)
install(
  FILES ${BRAK_COMPLETION_DIR}/brak.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME brak)
install(FILES ${BRAK_COMPLETION_DIR}/_brak DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${BRAK_COMPLETION_DIR}/brak.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Packages: a .deb for Debian and its derivatives and a plain .tar.gz of the same tree.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME brak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shamir secret sharing over the prime field modulo 2^256 - 189")
set(CPACK_PACKAGE_DESCRIPTION
    "brak splits a secret into share lines, any chosen number of which rebuild it.\n\
'brak gen' prints the share lines of a secret and 'brak comb' rebuilds the secret from\n\
enough of them. The secret is cut into 32-byte pieces, each the constant term of its own\n\
random polynomial over the field; every random field element comes from the kernel's\n\
random source.")
set(CPACK_PACKAGE_CONTACT "brak maintainers <maintainers@brak.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

if(NOT DEFINED CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps on the installed binary (libc6, libstdc++6, libgcc-s1 at the versions
# it was linked against), so it stays right when the toolchain changes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
