#pragma once

#include <string_view>

namespace brak::cli {

// Writes to standard output. A failed write is remembered (with its errno) so that the process cannot
// end as a success after losing output.
void print(std::string_view text);
// `text` and a line feed.
void println(std::string_view text);

// Flushes standard output. Returns `status` when every write succeeded; otherwise writes
// "error writing standard output: " and the system's text for the first failure to standard error and
// returns 1. The last call of a successful run: `return brak::cli::finish_output(0);`.
[[nodiscard]] int finish_output(int status);

}  // namespace brak::cli
