#pragma once

#include <signal.h>

namespace brak::app {

// The process settings that keep secrets out of core files and swap, made at start-up before any secret
// is read. Core dumps are off (the process is not dumpable and RLIMIT_CORE is 0, soft and hard, so a
// crash, a signal or a debugger's request writes no core). The memory that holds secrets is locked as it
// is touched (MLOCK_ONFAULT, so nothing is populated ahead): the stack's mapping, which keeps the lock as
// it grows, and the heap as the allocator has it. Where locking cannot make an allocation fail (the
// process is exempt from the locked-memory limit, the limit is unlimited, or it is no lower than the
// address-space limit), every mapping made later is locked too (mlockall with MCL_FUTURE only: the
// libraries and the program's code are left as they are). Under a finite limit of at least 8 MiB the
// stack and the heap of the start are locked and nothing later; under a lower one nothing. A sanitizer
// build locks nothing (its shadow memory is a reservation of terabytes). Nothing here fails or prints: a
// setting the system refuses is left as it was.
void harden_process();

// Overwrites every argument after the program name in place with zero bytes, so that the process list
// and /proc/PID/cmdline no longer show the secret or the shares once they are copied.
void clear_argument_vector(int argc, char** argv);

// Registers, once, the clearing run when the process exits (on every path that calls exit): the vector
// registers are cleared and the stack below the caller is overwritten down to the deepest page the run
// touched (the lowest page of the stack's mapping that is in memory, at most 1 MiB deep), so that no page is
// faulted in only to be cleared. A run whose write found no reader (catch_broken_pipe) then ends by SIGPIPE.
void clear_at_exit();

// The same clearing, now: main calls it once the run has returned, from a frame above every frame of the
// run, so that the run's frames are cleared whole (the clearing at exit lies below main's callers' frames
// and cannot reach the gaps of frames that are still live above it).
void clear_after_run();

// The stack below the caller's frame, overwritten now down to the deepest page the run touched: the
// frames of work that has ended (reading and decoding share lines, say), before a result is written out.
void clear_stack_below();

// A write to a pipe or socket that nobody reads any more (a reader such as `head` that closed early)
// raises SIGPIPE, whose default action ends the process there and then, with the secret, its pieces and
// the share lines still in memory. When SIGPIPE has its default action at start-up, this catches the
// signals that the process's own writes raise: the write fails with EPIPE, the run ends as it would on
// any failed write (every copy cleared, standard output's error not reported), and the clearing at exit
// then ends the process by SIGPIPE with its default action, as the reader expects. A SIGPIPE sent by
// another process still ends the process at once. A SIGPIPE that the process inherited as ignored stays
// ignored (the run then ends with the output error, status 1).
void catch_broken_pipe();

// The handler that catch_broken_pipe installs, for the terminal reader to recognise and chain to.
extern "C" void on_broken_pipe(int signal, siginfo_t* info, void* context);

// Whether a SIGPIPE came from a write of this process (the kernel's signal names the process itself as
// its sender) rather than from another process.
[[nodiscard]] bool raised_by_own_write(const siginfo_t* info);

}  // namespace brak::app
