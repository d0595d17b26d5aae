#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// Reads `arguments` for `command` (the first element, the word that led here, is dropped; an empty
// vector is taken as the program path alone), answers built-in help, manual and version requests, picks
// the subcommand and runs the chosen command's callbacks. Returns when they all succeeded or when the
// root printed its help; every refusal or callback error ends the process through `eprintln_exit`.
void parse(Command& command, const std::vector<std::string>& arguments);

namespace detail {
// Whether `argument` selects `flag` (long prefix "--" in posix mode, "-" otherwise; abbreviations "-").
[[nodiscard]] bool matches(const Flag& flag, std::string_view argument, bool posix_mode);

// Lets `flag`, matched by arguments[0], consume its value; returns how many arguments it used.
[[nodiscard]] Result<std::size_t> parse_flag_value(Flag& flag, std::span<const std::string> arguments);
}  // namespace detail

}  // namespace brak::cli
