# The last install rule (see reproducible.cmake): the directories that the installation made are 0755,
# whatever the umask made them. chmod with a symbolic mode keeps the setgid bit that a directory inherits.
set(brak_directories "")
foreach(brak_path IN LISTS brak_made_directories)
  if(IS_DIRECTORY "${brak_path}")
    list(APPEND brak_directories "${brak_path}")
  endif()
endforeach()
if(brak_directories)
  execute_process(COMMAND chmod u=rwx,go=rx ${brak_directories} RESULT_VARIABLE brak_failed)
  if(brak_failed)
    message(FATAL_ERROR "could not make the installed directories 0755: ${brak_failed}")
  endif()
endif()
