#pragma once

#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

// The secret that `gen <min> <shares> -` shares, read from `fd`. From a pipe or a file: every byte to
// the end of input, one trailing line feed removed. From a terminal: one line, typed unseen after the
// prompt "Secret: " on standard error, which then gets a line feed; the line is read whole, without the
// terminal's line limit, and edited with the terminal's own characters (terminal_lines.hpp); the
// terminal's mode is put back on every way out, a stop or a signal that ends the process included. Any byte
// may appear. At most max_secret_bytes (16 MiB) are kept, and no more than that and two bytes is ever read.
//
// Fails with "error reading standard input: " and the system's text; then with "secret is longer than
// 16777216 bytes"; then with "secret ends in a zero byte, which shares cannot keep" (a share drops
// trailing zero bytes, so such a secret would come back shorter).
// With `raw`, input that is not a terminal keeps every byte, a final line feed included.
[[nodiscard]] Result<SecretString> read_secret(int fd, bool raw = false);

}  // namespace brak::app
