#pragma once

#include <string>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// NAME " version " VERSION, without a line feed.
[[nodiscard]] std::string version(const Command& command);

// The version printer of the built-in version command and flag. With arguments, the first names a
// subcommand of `command` whose version line is printed (without a line feed); none matching prints
// "Invalid command: " and the arguments joined by spaces, with a line feed. Without arguments, the
// version line of the parent (of `command` itself for the root), with a line feed. Never fails.
Status print_version_for_command(Command command);

}  // namespace brak::cli
