/*
 * Builds version lines and picks whose to print: a subcommand's, the parent's or the command's
 * own.
 */
#include "cli/version.hpp"

#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"

namespace brak::cli {

std::string version(const Command& command) {
  return command.name + " version " + command.version;
}

// The record is taken by value, but its parent is a pointer, so the parent must still be alive
// here.
Status print_version_for_command(Command command) {
  if (!command.args.empty()) {
    for (const Command& sub : command.commands) {
      if (sub.name == command.args.front()) {
        print(version(sub));
        return {};
      }
    }
    println("Invalid command: " + escape_text(detail::join(command.args)));
    return {};
  }
  println(version(command.parent != nullptr ? *command.parent : command));
  return {};
}

}  // namespace brak::cli
