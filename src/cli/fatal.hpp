#pragma once

#include <string_view>

namespace brak::cli {

// The framework's one fatal path: flushes standard output, writes `message` and a line feed to standard
// error and ends the process with status 1.
[[noreturn]] void eprintln_exit(std::string_view message);

// Ends the process with `status` (after a help, manual or version answer, or from `eprintln_exit`).
// Standard output is flushed first; a failed write turns status 0 into 1 (see `finish_output`).
[[noreturn]] void exit_process(int status);

namespace detail {
// For in-process harnesses (tests, fuzzing) only: called with the final status in place of the process
// exit. It must not return (it may throw or jump); if it does, the process exits all the same. Null
// restores the plain exit. Nothing on the command line or in the environment reaches this.
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);
}  // namespace detail

}  // namespace brak::cli
