#pragma once

#include <brak/brak.hpp>

#include <string>

#include "runtime/error.hpp"

namespace brak::app {

// The secret that the share lines read from `fd` to its end rebuild, each chunk decoded once as it
// arrives (at the default prime straight into the fixed-width field's storage): lines are split at line
// feeds, stripped of surrounding space, tab, carriage return, vertical tab and form feed, and lines left
// empty are skipped. At a terminal the prompt "Enter share lines, then an empty line:" and a line feed
// go to standard error first, the lines are read whole without the terminal's line limit and shown as
// they are typed (terminal_lines.hpp), the first empty line ends them (as does the end of input), and a
// line that is not a share is refused with "not a share line; enter it again" on standard error and the
// reading goes on. A regular file with at least 256 KiB from its offset is mapped and its chunks decoded
// from the mapping (the offset then moved past what was mapped, and anything the file has gained since
// read as from any descriptor); any other descriptor is read in 256 KiB blocks.
//
// Fails, at the moment it becomes certain: with "invalid share" at the first line that is not valid for
// the prime (is_valid_share), or that grows longer than max_share_line, without reading further; with
// "share input is longer than 1073741824 bytes" once more than max_share_input bytes have come; with
// "error reading standard input: " and the system's text ("Input/output error" also when a mapped file
// loses pages while it is read, shortened by another process). A closed descriptor holds no line. Once every
// line has passed, the errors and the result are those of combine for the same lines with these options.
// The reading is that of the library's ShareReader at options (its prime, its progress, its threshold
// check and the lines it leaves out); the prime is checked before anything is read.
[[nodiscard]] Result<brak::Secret> combine_share_input(int fd, const brak::Options& options);

}  // namespace brak::app
