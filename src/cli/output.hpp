#pragma once

#include <span>
#include <string_view>

namespace brak::cli {

// Writes to standard output. A failed write is remembered (with its errno) so that the process cannot
// end as a success after losing output.
void print(std::string_view text);
// `text` and a line feed.
void println(std::string_view text);
// Each of `lines` and a line feed, written from where the lines are, without a copy: what was printed
// before is flushed, then the lines go out in one system call (a few for more than 512 lines, or when the
// system takes them in parts).
void println_all(std::span<const std::string_view> lines);

// Flushes standard output. Returns `status` when every write succeeded; otherwise writes
// "error writing standard output: " and the system's text for the first failure to standard error and
// returns 1. The last call of a successful run: `return brak::cli::finish_output(0);`.
[[nodiscard]] int finish_output(int status);

// From now on, a write that failed because nobody reads the pipe any more (EPIPE) is not reported by
// finish_output (which still returns 1): the program ends by SIGPIPE instead, which says it to the
// reader's shell.
void quiet_on_broken_pipe();

}  // namespace brak::cli
