# Compiler and linker hardening of every object the build makes: brak, libbrak.so.0 and libbrak.a (the
# interface's own exported.cpp included), and the tests, which run the same code (_FORTIFY_SOURCE for the
# product's files only).
#
# - -fstack-protector-strong: a canary in the frame of every function that has an array or takes the address
#   of a local, checked before it returns, so that a write past a buffer ends the process instead of
#   returning into the written bytes.
# - -fstack-clash-protection: a frame or alloca larger than a page is touched a page at a time, so that a
#   large one cannot step over the guard page below a stack (gen's chunk writers map their own stacks).
# - -fcf-protection=full: an endbr64 where an indirect call or jump may land, and returns that a shadow
#   stack can check; the objects carry the IBT and SHSTK properties, which the link keeps when every input
#   has them.
# - _FORTIFY_SOURCE=3: the C library's checked forms of its string and memory functions where the compiler
#   can see the buffer's size, at run time as well (__builtin_dynamic_object_size). The checks need
#   optimisation, and at -O0 the C library's headers warn that they do nothing: the build types that
#   optimise take them, a Debug build (or one that chooses no type, with flags of its own) goes without.
# - The link: relocations resolved at start-up and then made read-only (-z relro -z now), so that no
#   writable table of function addresses is left to overwrite, and a stack that is never executable.
#
# The flags go before CMAKE_<LANG>_FLAGS and CMAKE_<KIND>_LINKER_FLAGS, whose first value is taken from the
# environment's CFLAGS, CXXFLAGS and LDFLAGS (Debian's dpkg-buildflags, say): those come after ours on every
# command line and so have the last word. Flags that already choose a _FORTIFY_SOURCE level (Debian passes
# CPPFLAGS within CFLAGS and CXXFLAGS) keep theirs, as a second definition would be a warning.
set(brak_hardening_compile_flags "-fstack-protector-strong -fstack-clash-protection -fcf-protection=full")
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS "${brak_hardening_compile_flags} ${CMAKE_${lang}_FLAGS}")
endforeach()
# brak_fortify(target...): the checked forms for these targets' own files. The product's targets take them
# (the top level names them all); the tests, which leave some results of write unread, do not.
set(brak_fortify "")
if(NOT CMAKE_C_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  # -U first: a compiler that defines a level of its own would otherwise warn of the redefinition.
  set(brak_fortify $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
                   $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=3>)
endif()
function(brak_fortify)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${brak_fortify})
  endforeach()
endfunction()
set(brak_hardening_link_flags "-Wl,-z,relro,-z,now -Wl,-z,noexecstack")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${brak_hardening_link_flags} ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()
