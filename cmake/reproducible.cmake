# What keeps the build and the installed tree the same whoever builds them, in whatever directory, under
# whatever umask. Included before any target and any install rule.

# The build directory is mapped out of the debug information (and out of __FILE__ for generated sources):
# the working directory of every compilation is the build directory, so two builds of one source in two
# directories would otherwise differ in their debug information and so in their build-id, which a stripped
# binary keeps. The source directory is left as it is, or mapped by the environment's flags (Debian's
# build flags map it to "."): of two maps that match, the one given later on the command line wins, and
# this one comes after the environment's.
add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# Directories an installation makes are 0755 whatever the umask: CMake makes them with mkdir, whose mode
# the umask masks (0700 under umask 077, in the packages too). The first install rule notes which of the
# installation's directories (install.cmake lists them with brak_install_directory_modes) and of their
# parents are missing; the last one makes those now there 0755. Directories that were there before keep
# their modes (a home directory, /usr/local's setgid folders).
set(BRAK_INSTALL_DIRECTORIES_FILE ${PROJECT_BINARY_DIR}/install_directories.txt)
install(CODE "set(brak_install_directories_file \"${BRAK_INSTALL_DIRECTORIES_FILE}\")" ALL_COMPONENTS)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_directories_before.cmake ALL_COMPONENTS)

# brak_install_directory_modes(<directory>...): the directories (relative to the prefix, or absolute) that
# the installation puts files in; adds the last install rule.
function(brak_install_directory_modes)
  set(directories ${ARGN})
  list(REMOVE_DUPLICATES directories)
  list(JOIN directories "\n" text)
  file(CONFIGURE OUTPUT ${BRAK_INSTALL_DIRECTORIES_FILE} CONTENT "${text}\n" @ONLY)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_directories_after.cmake ALL_COMPONENTS)
endfunction()
