#pragma once

namespace brak::app {

// The process settings that keep secrets out of core files and swap, made at start-up before any secret
// is read. Core dumps are off (the process is not dumpable and RLIMIT_CORE is 0, soft and hard, so a
// crash, a signal or a debugger's request writes no core). Memory is locked as it is touched
// (mlockall with MCL_ONFAULT, so nothing is populated ahead) where locking cannot make an allocation
// fail: when the process is exempt from the locked-memory limit, when that limit is unlimited, or when
// it is no lower than the address-space limit. A limit that would turn into allocation failures leaves
// memory unlocked, as does a sanitizer build (its shadow memory is a reservation of terabytes). Nothing
// here fails or prints: a setting the system refuses is left as it was.
void harden_process();

// Overwrites every argument after the program name in place with zero bytes, so that the process list
// and /proc/PID/cmdline no longer show the secret or the shares once they are copied.
void clear_argument_vector(int argc, char** argv);

// Registers, once, the clearing run when the process exits (on every path that calls exit): the stack
// below the caller is overwritten for a fixed depth, and the state of the default generator, from which
// a made-up secret could be computed again, is reset.
void clear_at_exit();

}  // namespace brak::app
