#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// Reads `arguments` for `command` (the first element, the word that led here, is dropped; an empty
// vector is taken as the program path alone), answers built-in help, manual and version requests, picks
// the subcommand and runs the chosen command's callbacks. Returns the status the process ends with, which
// main returns: 0 when they all succeeded, when the root printed its help or for an answer to a built-in
// flag (1 when its output was lost), 1 after a refusal or a callback error, whose line it has written to
// standard error. Returning rather than exiting lets every frame of the run end before the process does,
// so that the clearing of the stack reaches all of them. `arguments` is cleared before the call returns.
[[nodiscard]] int parse(Command& command, std::vector<std::string> arguments);

namespace detail {

// How a run of the framework ends when it does not return to the program: status 0 after answering a
// built-in help, manual or version flag; status 1 with the refusal or callback-error line `message`
// (without its line feed).
struct Exit {
  int status = 0;
  std::string message{};
};

// Everything `parse` does but ending the process: parses, prints the answers and runs the callbacks as
// `parse` does, and returns the ending that `parse` then carries out, or none where `parse` returns.
// Writes nothing to standard error.
[[nodiscard]] std::optional<Exit> dispatch(Command& command, const std::vector<std::string>& arguments);
// Whether `argument` selects `flag` (long prefix "--" in posix mode, "-" otherwise; abbreviations "-").
[[nodiscard]] bool matches(const Flag& flag, std::string_view argument, bool posix_mode);

// Lets `flag`, matched by arguments[0], consume its value; returns how many arguments it used.
[[nodiscard]] Result<std::size_t> parse_flag_value(Flag& flag, std::span<const std::string> arguments);
}  // namespace detail

}  // namespace brak::cli
