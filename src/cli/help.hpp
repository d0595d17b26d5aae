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
[[nodiscard]] std::string pretty_description(std::string_view text, std::int32_t indent, std::int32_t width);
// The same for the width of the terminal on standard output, read afresh.
[[nodiscard]] std::string pretty_description(std::string_view text, std::int32_t indent);

// The help text of `command` (usage line, description, flag and command lists), ending with a line feed.
[[nodiscard]] std::string help_message(const Command& command, std::int32_t width);
[[nodiscard]] std::string help_message(const Command& command);

// The built-in help command's handler: prints the help of the subcommand named by its first argument,
// or of the command it belongs to; never fails.
Status print_help_for_command(Command help_command);

}  // namespace brak::cli
