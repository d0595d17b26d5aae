/*
 * Builds the tree of commands and mixes the built-in help, version and man records into it.
 * Subcommands live by value in their parent's vector, so code here that grows or reorders such a
 * vector runs detail::relink afterwards to renew the parent pointers. parse_defaults first turns
 * the settings into command/flag pairs, and the two add_default functions then read those pairs.
 * Because they also read parent and posix_mode, setup has to run on the tree first for declared
 * subcommands to get the right built-ins.
 */
#include "cli/command.hpp"

#include <algorithm>

#include "cli/fatal.hpp"
#include "cli/help.hpp"
#include "cli/lookup.hpp"
#include "cli/manual.hpp"
#include "cli/version.hpp"

namespace brak::cli {

std::string_view to_text(FlagType type) {
  switch (type) {
    case FlagType::bool_:
      return "bool";
    case FlagType::int_:
      return "int";
    case FlagType::float_:
      return "float";
    case FlagType::string:
      return "string";
    case FlagType::int_array:
      return "int_array";
    case FlagType::float_array:
      return "float_array";
    case FlagType::string_array:
      return "string_array";
  }
  return "unknown";
}

bool is_array(FlagType type) {
  return type == FlagType::int_array || type == FlagType::float_array || type == FlagType::string_array;
}

namespace detail {

// Leaves the parent of the command itself alone, so the caller must pass a record already at its
// final address; moving that record later calls for another relink.
void relink(Command& command) {
  for (Command& sub : command.commands) {
    sub.parent = &command;
    relink(sub);
  }
}

}  // namespace detail

void add_command(Command& receiver, const Command& command) {
  if (contains(receiver.commands, command.name)) {
    eprintln_exit("Command with the name `" + command.name + "` already exists");
  }
  receiver.commands.push_back(command);
  // Growing the list may have moved every subcommand, so their own subcommands are re-pointed too.
  detail::relink(receiver);
}

namespace detail {

Status try_add_flag(Command& receiver, const Flag& flag) {
  if (contains(receiver.flags, flag.name))
    return fail("Flag with the name `" + flag.name + "` already exists");
  receiver.flags.push_back(flag);
  return {};
}

}  // namespace detail

void add_flag(Command& receiver, const Flag& flag) {
  if (const Status added = detail::try_add_flag(receiver, flag); !added) eprintln_exit(added.error().message);
}

void setup(Command& receiver) {
  for (Command& sub : receiver.commands) {
    sub.parent = &receiver;
    // Set before the recursive call, which hands the value on to the next level; a subcommand's
    // own earlier choice is overwritten.
    sub.posix_mode = receiver.posix_mode;
    setup(sub);
  }
}

bool is_root(const Command& command) {
  return command.parent == nullptr;
}

const Command& root(const Command& command) {
  const Command* at = &command;
  while (at->parent != nullptr)
    at = at->parent;
  return *at;
}

std::string full_name(const Command& command) {
  if (is_root(command)) return command.name;
  return full_name(*command.parent) + " " + command.name;
}

namespace {

// A lone bool sets both halves. std::get cannot meet the wrong alternative here, as the variant
// has just the two.
CommandFlag resolve(const Defaults& setting) {
  if (const bool* both = std::get_if<bool>(&setting)) return CommandFlag{.command = *both, .flag = *both};
  return std::get<CommandFlag>(setting);
}

}  // namespace

void parse_defaults(Command& command) {
  // All three settings are resolved before either add function runs, as both read defaults.parsed,
  // whose initial values would otherwise switch the built-ins on.
  command.defaults.parsed = ParsedDefaults{
      .help = resolve(command.defaults.help),
      .version = resolve(command.defaults.version),
      .man = resolve(command.defaults.man),
  };
  if (!command.disable_flags) add_default_flags(command);
  add_default_commands(command);
}

void add_default_flags(Command& command) {
  const ParsedDefaults& parsed = command.defaults.parsed;
  if (parsed.help.flag && !contains(command.flags, "help")) {
    // The abbreviation is given up when "h" is already taken as a name or abbreviation, as
    // add_flag checks the new name and not its abbreviation. The surrounding contains test keeps
    // add_flag from ending the process over a user-defined "help".
    add_flag(command, help_flag(command.posix_mode && !contains(command.flags, "h")));
  }
  if (parsed.version.flag && !command.version.empty() && !contains(command.flags, "version")) {
    add_flag(command, version_flag(command.posix_mode && !contains(command.flags, "v")));
  }
  if (parsed.man.flag && !contains(command.flags, "man")) add_flag(command, man_flag());
}

void add_default_commands(Command& command) {
  const ParsedDefaults& parsed = command.defaults.parsed;
  if (parsed.help.command && !contains(command.commands, "help") && is_root(command)) {
    add_command(command, help_cmd());
  }
  // No root test here, unlike help and man: a subcommand with its own version text gets its own
  // version command.
  if (parsed.version.command && !command.version.empty() && !contains(command.commands, "version")) {
    add_command(command, version_cmd());
  }
  if (parsed.man.command && !contains(command.commands, "man") && is_root(command)) {
    add_command(command, man_cmd());
  }
}

Flag help_flag(bool with_abbrev) {
  return Flag{.flag = FlagType::bool_,
              .name = "help",
              .abbrev = with_abbrev ? "h" : "",
              .description = "Prints help information."};
}

Flag version_flag(bool with_abbrev) {
  return Flag{.flag = FlagType::bool_,
              .name = "version",
              .abbrev = with_abbrev ? "v" : "",
              .description = "Prints version information."};
}

Flag man_flag() {
  return Flag{.flag = FlagType::bool_, .name = "man", .description = "Prints the auto-generated manpage."};
}

Command help_cmd() {
  return Command{.name = "help",
                 .usage = "<command>",
                 .description = "Prints help information.",
                 .execute = print_help_for_command};
}

Command version_cmd() {
  return Command{
      .name = "version", .description = "Prints version information.", .execute = print_version_for_command};
}

Command man_cmd() {
  return Command{.name = "man",
                 .usage = "<subcommand>",
                 .description = "Prints the auto-generated manpage.",
                 .execute = print_manpage_for_command};
}

void sort_flags(Command& command) {
  std::ranges::sort(command.flags, {}, &Flag::name);
}

void sort_commands(Command& command) {
  // std::string compares bytes as unsigned char, a prefix first.
  std::ranges::sort(command.commands, {}, &Command::name);
  // Sorting moves whole records between slots, so grandchildren would otherwise point at a slot
  // now holding another sibling.
  detail::relink(command);
}

}  // namespace brak::cli
