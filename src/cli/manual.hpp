#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// `date` written as the C library's "%B %d, %Y" does in the C locale, for instance "December 19, 2026"
// (the month in English, the day of the month in two digits); no locale is consulted. Pure. Requires
// tm_mon from 0 to 11, as the C library fills it in.
[[nodiscard]] std::string manual_date(const std::tm& date);
// Today's local date, so written; empty when the local time cannot be had.
[[nodiscard]] std::string manual_date();

// The mdoc manual page of `command`, dated `date`. Pure.
[[nodiscard]] std::string manpage(const Command& command, std::string_view date);

// Prints the manual page of `command`, dated today (the clock read now).
void print_manpage(const Command& command);

// The built-in manual command's handler: prints the page of the subcommand named by its first argument,
// or of the command it belongs to; never fails.
Status print_manpage_for_command(Command man_command);

}  // namespace brak::cli
