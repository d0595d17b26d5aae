#pragma once

#include <string_view>

namespace brak::cli {

// The framework's one fatal path: flushes standard output, writes `message` and a line feed to standard
// error and ends the process with status 1.
[[noreturn]] void eprintln_exit(std::string_view message);

// Flushes standard output, then writes `message` and a line feed to standard error (a refusal just
// before the process ends, or a warning).
void eprintln(std::string_view message);

// Ends the process with `status` (after a help, manual or version answer, or from `eprintln_exit`).
// Standard output is flushed first; a failed write turns status 0 into 1 (see `finish_output`).
[[noreturn]] void exit_process(int status);

}  // namespace brak::cli
