#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/error.hpp"

namespace brak::cli {

struct Command;

// A handler: it receives a copy of the chosen command, with its parsed `args` and `flags`.
using FnCommandCallback = std::function<Status(Command)>;

enum class FlagType { bool_, int_, float_, string, int_array, float_array, string_array };

// "bool", "int", "float", "string", "int_array", "float_array" or "string_array".
[[nodiscard]] std::string_view to_text(FlagType type);

// True for the three kinds that may receive more than one value.
[[nodiscard]] bool is_array(FlagType type);

struct CommandFlag {
  bool command = true;
  bool flag = true;
};

// One switch for both the built-in command and the built-in flag, or one switch for each.
using Defaults = std::variant<bool, CommandFlag>;

// The settings after resolution; the framework reads only these.
struct ParsedDefaults {
  CommandFlag help{};
  CommandFlag version{};
  CommandFlag man{};
};

struct CommandDefaults {
  Defaults help = true;
  Defaults man = true;
  Defaults version = true;
  ParsedDefaults parsed{};
};

struct Flag {
  FlagType flag = FlagType::bool_;
  std::string name{};
  std::string abbrev{};
  std::string description{};
  bool global = false;
  bool required = false;
  std::vector<std::string> default_value{};
  bool found = false;
  std::vector<std::string> value{};
};

// One node of a command tree. Subcommands and flags are held by value. `parent` is a non-owning link to
// the enclosing command (null for the root); every operation of this framework that stores, grows or
// copies a command re-links the subtree it touched (`detail::relink`), so links never point at a record
// that a list has moved or that a copy left behind.
struct Command {
  std::string name{};
  std::string usage{};
  std::string description{};
  std::string man_description{};
  std::string version{};
  FnCommandCallback pre_execute{};
  FnCommandCallback execute{};
  FnCommandCallback post_execute{};
  bool disable_flags = false;
  bool sort_flags = false;
  bool sort_commands = false;
  const Command* parent = nullptr;
  std::vector<Command> commands{};
  std::vector<Flag> flags{};
  std::int32_t required_args = 0;
  std::vector<std::string> args{};
  bool posix_mode = false;
  CommandDefaults defaults{};
};

// Appends a copy of `command` to `receiver.commands`, its parent set to `receiver`. A name already in
// the list ends the process: "Command with the name `NAME` already exists".
void add_command(Command& receiver, const Command& command);

// Appends a copy of `flag` to `receiver.flags`. A name already present as a name or abbreviation ends the
// process: "Flag with the name `NAME` already exists". The new abbreviation is not compared.
void add_flag(Command& receiver, const Flag& flag);

// Links every declared subcommand, recursively, to its parent and copies `posix_mode` down.
void setup(Command& receiver);

[[nodiscard]] bool is_root(const Command& command);
[[nodiscard]] const Command& root(const Command& command);
// The names from the root down to `command`, joined by single spaces.
[[nodiscard]] std::string full_name(const Command& command);

// Resolves `defaults` into `defaults.parsed`, then adds the built-in flags (unless flags are disabled)
// and the built-in commands.
void parse_defaults(Command& command);
void add_default_flags(Command& command);
void add_default_commands(Command& command);

// The built-in records, fresh values each time.
[[nodiscard]] Flag help_flag(bool with_abbrev);
[[nodiscard]] Flag version_flag(bool with_abbrev);
[[nodiscard]] Flag man_flag();
[[nodiscard]] Command help_cmd();
[[nodiscard]] Command version_cmd();
[[nodiscard]] Command man_cmd();

// Byte-wise order of names, unsigned, a prefix first. Sorting keeps parent links valid.
void sort_flags(Command& command);
void sort_commands(Command& command);

namespace detail {
// Points every subcommand of `command`, at every depth, at the record that holds it.
void relink(Command& command);

// `add_flag` without ending the process: a name already present fails with the message
// "Flag with the name `NAME` already exists" and leaves `receiver` unchanged.
[[nodiscard]] Status try_add_flag(Command& receiver, const Flag& flag);
}  // namespace detail

}  // namespace brak::cli
