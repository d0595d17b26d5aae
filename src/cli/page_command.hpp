#pragma once

#include "cli/command.hpp"

namespace brak::cli::detail {

// Prints one command's page: its help text or its manual page.
using PrintPage = void (*)(const Command& command);

// The action shared by the built-in help and manual commands, given the built-in's own record. With
// arguments: the page of the subcommand of its owner (its parent) named by the first argument, the rest
// ignored, or "Invalid command: " and all arguments joined by single spaces, without a line feed, when
// none is so named. Without arguments: the owner's page. Without an owner: nothing.
void print_page_for_command(const Command& builtin, PrintPage print_page);

}  // namespace brak::cli::detail
