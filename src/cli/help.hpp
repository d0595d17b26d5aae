#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// Lays `text` out for a column starting at `indent` on a terminal `width` columns wide: each line of at
// most width - indent - 2 bytes is trimmed of surrounding white space; a longer line is wrapped at word
// boundaries (a word too long for a piece is cut), continuation pieces starting with `indent` spaces.
// Unchanged when indent > width or fewer than 3 columns remain.
// Pure.
[[nodiscard]] std::string pretty_description(std::string_view text, std::int32_t indent, std::int32_t width);

// The help text of `command` (usage line, description, flag and command lists) for a terminal `width`
// columns wide, ending with a line feed. Pure.
[[nodiscard]] std::string help_message(const Command& command, std::int32_t width);

// Prints the help text of `command` laid out for the terminal on standard output, its width read now.
void print_help(const Command& command);

// The built-in help command's handler: prints the help of the subcommand named by its first argument,
// or of the command it belongs to; never fails.
Status print_help_for_command(Command help_command);

}  // namespace brak::cli
