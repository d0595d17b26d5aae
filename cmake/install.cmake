# Installed layout of brak: the program, its manual pages, shell completions, the documents a Debian package
# must carry, and the packages made from them. The build steps that write files are the scripts beside this
# one, run with cmake -P so that a failing step stops the build instead of leaving a truncated file.

include(GNUInstallDirs)

# Directories made by an installation, and in the packages, are 0755 whatever the umask of the one who
# builds or installs: a package built under umask 002 would otherwise hold group-writable directories.
set(brak_directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                               WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${brak_directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${brak_directory_permissions})

# What is installed without a component of its own belongs to the program's package, brak; the library
# (cmake/library.cmake) is in libbrak0 and libbrak-dev.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME brak)

install(TARGETS brak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# brak_gzip(<file> <target list variable>): a step writing <file>.gz with gzip -9n, appended to the list.
function(brak_gzip file list)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${file}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    COMMENT "Compressing ${file}"
    VERBATIM)
  set(${list} ${${list}} ${file}.gz PARENT_SCOPE)
endfunction()

# Manual pages. Each entry is "file|arguments[|NAME description|SEE ALSO entry]": the page, the command line
# of the program that prints it, and what the installed page adds where the program prints nothing (see
# man_page.cmake). The set is closed under SEE ALSO: the root page names brak-comb, brak-gen, brak-help and brak-man,
# and the pages of gen and comb, which have no subcommands, name none. The uncompressed pages stay in the
# build tree for the tests; the compressed ones are installed.
set(BRAK_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(BRAK_MAN_PAGE_DIR ${BRAK_MAN_DIR}/man1)
set(brak_man_pages
    "brak.1|man|split a secret into share lines and rebuild it from enough of them|brak 7"
    "brak-gen.1|gen -man|split a secret into share lines"
    "brak-comb.1|comb -man"
    "brak-help.1|man help"
    "brak-man.1|man man")
set(BRAK_MAN_PAGES "")
set(brak_man1_compressed "")
foreach(entry IN LISTS brak_man_pages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 page)
  list(GET fields 1 page_args)
  set(name_description "")
  set(see_also "")
  list(LENGTH fields field_count)
  if(field_count GREATER 2)
    list(GET fields 2 name_description)
  endif()
  if(field_count GREATER 3)
    list(GET fields 3 see_also)
  endif()
  set(output ${BRAK_MAN_PAGE_DIR}/${page})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRAK_MAN_PAGE_DIR}
    COMMAND ${CMAKE_COMMAND} "-DBRAK=$<TARGET_FILE:brak>" "-DOUT=${output}" "-DARGS=${page_args}"
            "-DNAME_DESCRIPTION=${name_description}" "-DSEE_ALSO=${see_also}" -P
            ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS brak ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Generating manual page ${page} from 'brak ${page_args}'"
    VERBATIM)
  list(APPEND BRAK_MAN_PAGES ${output})
  brak_gzip(${output} brak_man1_compressed)
endforeach()

# brak(7), the page written by hand: what the tool is for, the share line format, examples and security.
set(BRAK_OVERVIEW_PAGE ${BRAK_MAN_DIR}/man7/brak.7)
add_custom_command(
  OUTPUT ${BRAK_OVERVIEW_PAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/brak.7 ${BRAK_OVERVIEW_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/brak.7
  VERBATIM)
list(APPEND BRAK_MAN_PAGES ${BRAK_OVERVIEW_PAGE})
set(brak_man7_compressed "")
brak_gzip(${BRAK_OVERVIEW_PAGE} brak_man7_compressed)

install(FILES ${brak_man1_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${brak_man7_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

# brak(3), the C interface's page, written by hand, in libbrak-dev.
set(brak_library_page ${PROJECT_BINARY_DIR}/man/man3/brak.3)
add_custom_command(
  OUTPUT ${brak_library_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/brak.3 ${brak_library_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/brak.3
  VERBATIM)
set(brak_man3_compressed "")
list(APPEND BRAK_MAN_PAGES ${brak_library_page})
brak_gzip(${brak_library_page} brak_man3_compressed)
install(FILES ${brak_man3_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# Shell completions, each where its shell looks for completions that a package ships.
set(BRAK_COMPLETION_DIR ${PROJECT_SOURCE_DIR}/completions)
install(
  FILES ${BRAK_COMPLETION_DIR}/brak.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME brak)
install(FILES ${BRAK_COMPLETION_DIR}/_brak DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${BRAK_COMPLETION_DIR}/brak.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The Python module, where Debian's Python 3 looks for the modules of its packages (under /usr; under
# another prefix it is found through PYTHONPATH). It loads libbrak.so.0 by its soname. In python3-brak.
set(BRAK_PYTHON_DIR lib/python3/dist-packages)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/python/brak.py DESTINATION ${BRAK_PYTHON_DIR} COMPONENT python)

# Package metadata, read by CPack below and by the changelog step.
set(CPACK_PACKAGE_NAME brak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "brak maintainers <maintainers@brak.invalid>")

# Documents in share/doc/brak: the licence in Debian's machine-readable copyright format, made from
# LICENSE, and the changelog in Debian's format, made from CHANGELOG.md; they are as true for any other
# installation as for the .deb. The .deb is a native package: its packaging is made and versioned with the
# program, so its version has no Debian revision, and Debian's policy names the changelog of such a package
# changelog.gz (changelog.Debian.gz belongs to a package made from someone else's release).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE brak_license)
if(NOT brak_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not start with 'MIT License' and a 'Copyright (c)' line")
endif()
set(brak_copyright_holder "${CMAKE_MATCH_1}")
# In the copyright format, license text is indented by one space and an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" brak_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " brak_license_text " ${brak_license_text}")
set(BRAK_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/doc/copyright)
file(
  CONFIGURE
  OUTPUT ${BRAK_COPYRIGHT_FILE}
  CONTENT
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: brak
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${brak_copyright_holder}
License: Expat
${brak_license_text}
"
  @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

set(BRAK_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_command(
  OUTPUT ${BRAK_CHANGELOG_FILE}
  COMMAND
    ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${BRAK_CHANGELOG_FILE}
    -DPACKAGE=${CPACK_PACKAGE_NAME}
    "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
set(brak_changelog_compressed "")
brak_gzip(${BRAK_CHANGELOG_FILE} brak_changelog_compressed)

install(FILES ${BRAK_COPYRIGHT_FILE} ${brak_changelog_compressed} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each Debian package carries the copyright and changelog in a folder of its own name.
install(FILES ${BRAK_COPYRIGHT_FILE} ${brak_changelog_compressed}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrak0 COMPONENT library)
install(FILES ${BRAK_COPYRIGHT_FILE} ${brak_changelog_compressed}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrak-dev COMPONENT development)
install(FILES ${BRAK_COPYRIGHT_FILE} ${brak_changelog_compressed}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-brak COMPONENT python)

# Everything the install rules take from the build tree, built by default.
add_custom_target(brak_man_pages ALL DEPENDS ${BRAK_MAN_PAGES} ${brak_man1_compressed} ${brak_man7_compressed}
                                             ${brak_man3_compressed}
                                             ${brak_changelog_compressed})

# Packages: a .deb for Debian and its derivatives and a plain .tar.gz of the same tree.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shamir secret sharing over the prime field modulo 2^256 - 189")
set(CPACK_PACKAGE_DESCRIPTION
    "brak splits a secret into share lines, any chosen number of which rebuild it.\n\
'brak gen' prints the share lines of a secret and 'brak comb' rebuilds the\n\
secret from enough of them. The secret is cut into 32-byte pieces, each the\n\
constant term of its own random polynomial over the field; every random field\n\
element comes from the kernel's random source.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

if(NOT DEFINED CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps on the installed binaries, so it stays right when the toolchain
# changes: for libbrak0, the C library and the C++ runtime at the versions it was linked against. brak
# itself is linked statically (src/app/CMakeLists.txt) and needs no shared library, so its Depends is
# empty; what it holds of the C library and the C++ runtime is named in its Built-Using instead (below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
# For the default SOURCE_DATE_EPOCH of cpack_project.cmake.
set(CPACK_BRAK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# Four .deb files: brak (the program), libbrak0 (the shared library, with its symbols file and the
# ldconfig trigger), libbrak-dev (headers, the .so link, libbrak.a, the CMake and pkg-config files) and
# python3-brak (the Python module).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL brak library development python)
set(CPACK_DEBIAN_PACKAGE_SOURCE brak)
set(CPACK_DEBIAN_BRAK_PACKAGE_NAME brak)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libbrak0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "The shared library libbrak.so.0: it splits a secret into share lines, any\n\
chosen number of which rebuild it, and rebuilds it, in the process that\n\
calls it. A C and a C++ interface; the random source is a parameter of each\n\
call, there is no global state, and every buffer that held a secret is wiped\n\
before it is freed.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/symbols
                                               ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# A shlibs file for the packages that hold a shared library: libbrak0 alone.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbrak-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libbrak0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "The development files of libbrak: the headers of its C interface (brak.h)\n\
and C++ interface (brak/brak.hpp), the static library, and the files that\n\
find it: a CMake package (find_package(brak) gives brak::brak) and brak.pc\n\
for pkg-config.")
# The module is the same on every architecture; it loads the shared library of libbrak0.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-brak)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libbrak0 (>= ${PROJECT_VERSION}), python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The Python 3 module brak, over the C interface of libbrak (ctypes, standard\n\
library only): brak.split(secret, threshold, shares) gives the share lines of\n\
a secret, brak.combine(lines) rebuilds it, and a refusal raises brak.Error\n\
with the library's status and message.")
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before each of these as the package's synopsis.
set(CPACK_DEBIAN_BRAK_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_directory_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.cmake)

# Built-Using of brak: the source packages of the static libraries linked into the program (the C
# library, the C++ runtime and libgcc), at the exact versions installed when the build was configured.
# That is how Debian finds the packages to rebuild when one of those sources has a security fix. Each
# archive is the one the compiler links (-print-file-name), traced to its package with dpkg -S. A
# sanitizer build is linked dynamically and names none; where dpkg is missing there is no .deb to make.
set(CPACK_DEBIAN_BRAK_BUILT_USING "")
find_program(brak_dpkg_query dpkg-query)
if(NOT BRAK_SANITIZE AND brak_dpkg_query)
  set(brak_built_using "")
  foreach(archive IN ITEMS libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "the compiler names no ${archive} to link brak statically with")
    endif()
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
      message(STATUS "brak's Built-Using: no package holds ${path}, which is left out")
      continue()
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" "${CMAKE_MATCH_1}"
                    OUTPUT_VARIABLE source RESULT_VARIABLE failed)
    if(failed OR NOT source MATCHES "^[a-z0-9][a-z0-9.+-]+ \\(= [^ ]+\\)$")
      message(FATAL_ERROR "dpkg-query gives no source version for ${CMAKE_MATCH_1}: '${source}'")
    endif()
    if(NOT source IN_LIST brak_built_using)
      list(APPEND brak_built_using "${source}")
    endif()
  endforeach()
  list(JOIN brak_built_using ", " CPACK_DEBIAN_BRAK_BUILT_USING)
endif()

# lintian reads a package's overrides from /usr/share/lintian/overrides. They belong to the .deb, whose
# prefix is /usr, and mean nothing to an installation under any other prefix, which leaves them out. The
# prefix is known only when installing (cmake --install --prefix), so the rule decides then.
install(
  CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\" TYPE FILE
       RENAME brak FILES \"${PROJECT_SOURCE_DIR}/cmake/debian/brak.lintian-overrides\")
endif()")
install(
  CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\" TYPE FILE
       RENAME libbrak0 FILES \"${PROJECT_SOURCE_DIR}/cmake/debian/libbrak0.lintian-overrides\")
endif()"
  COMPONENT library)

# A stripped installation (cpack, cmake --install --strip) also loses what strip alone keeps and a
# package does not need, as Debian strips its packages: the .comment and .note sections (the compiler's
# version, in every object) of the program and the shared library, and in libbrak.a the debug information
# and those sections of every object, with the archive's time stamps and owners zeroed.
install(
  CODE "set(brak_strip \"${CMAKE_STRIP}\")
set(brak_stripped_files \"brak|${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:brak>|full\"
    \"library|${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:brak_shared>|full\"
    \"development|${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:brak_static>|archive\")"
  ALL_COMPONENTS)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_strip.cmake ALL_COMPONENTS)

# Every directory the rules above install into, for the last install rule (reproducible.cmake).
brak_install_directory_modes(
  ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/brak ${CMAKE_INSTALL_LIBDIR}
  ${BRAK_CMAKE_DIR} ${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man3
  ${CMAKE_INSTALL_MANDIR}/man7 ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrak0 ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrak-dev
  ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-brak ${CMAKE_INSTALL_DATADIR}/lintian/overrides ${BRAK_PYTHON_DIR})

include(CPack)
