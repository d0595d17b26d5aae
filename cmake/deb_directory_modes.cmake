# Run by CPack once it has installed the components into its staging tree and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). Everything in that tree was made for the packages, the prefix folder too,
# which CPack makes itself, with mkdir, under the umask of whoever packs: every directory is made 0755, so
# that a package made under umask 077 holds no 0700 folder.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "no staging tree at '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -type d -exec chmod 0755 {} +
                RESULT_VARIABLE brak_failed)
if(brak_failed)
  message(FATAL_ERROR "could not make the staging tree's directories 0755")
endif()
