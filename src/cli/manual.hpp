#pragma once

#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// Today's local date written as the C library's "%B %d, %Y" in the C locale, for instance
// "December 19, 2026"; no locale is consulted.
[[nodiscard]] std::string manual_date();

// The mdoc manual page of `command`, dated `date`.
[[nodiscard]] std::string manpage(const Command& command, std::string_view date);
[[nodiscard]] std::string manpage(const Command& command);

// The built-in manual command's handler: prints the page of the subcommand named by its first argument,
// or of the command it belongs to; never fails.
Status print_manpage_for_command(Command man_command);

}  // namespace brak::cli
