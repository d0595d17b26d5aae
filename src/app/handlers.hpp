#pragma once

#include "cli/command.hpp"
#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::app {

// `gen <min> <shares> [secret]`: prints the share lines, one per line. Exactly three arguments name the
// secret; otherwise a made-up identifier is shared and never shown. Every random value comes from source.
[[nodiscard]] Status gen(cli::Command command, platform::RandomSource& source);

// `comb <share>...`: prints the secret that the share lines rebuild. Without any argument the share lines
// are read from standard input (unless it is a terminal), after the prime text has been checked, each
// line decoded as it arrives (combine_share_input); the errors are those that combine gives for the same
// lines, in the same order, and "share input is longer than 1073741824 bytes".
[[nodiscard]] Status comb(cli::Command command);

}  // namespace brak::app
