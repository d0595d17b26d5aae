#include "cli/parse.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "cli/escape.hpp"
#include "cli/fatal.hpp"
#include "cli/help.hpp"
#include "cli/lookup.hpp"
#include "cli/manual.hpp"
#include "cli/output.hpp"
#include "cli/page_command.hpp"
#include "cli/terminal.hpp"
#include "cli/version.hpp"
#include "runtime/out_of_memory.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::cli {

namespace detail {

bool matches(const Flag& flag, std::string_view argument, bool posix_mode) {
  const std::string_view long_prefix = posix_mode ? "--" : "-";
  const auto selects = [&](std::string_view prefix, const std::string& name) {
    if (name.empty() || !argument.starts_with(prefix)) return false;
    const std::string_view rest = argument.substr(prefix.size());
    return rest == name || (rest.starts_with(name) && rest.substr(name.size()).starts_with('='));
  };
  return selects(long_prefix, flag.name) || selects("-", flag.abbrev);
}

namespace {

// The inline form: an argument longer than the flag's name holding "=" gives the text between its
// first "=" and the next one (or the end). Only the whole argument's length is compared, so a short
// abbreviated form such as "-p=7" is not split.
std::optional<std::string> inline_value(const Flag& flag, std::string_view argument) {
  if (argument.size() <= flag.name.size()) return std::nullopt;
  const auto first = argument.find('=');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = argument.find('=', first + 1);
  return std::string(
      argument.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
}

Result<std::size_t> parse_raw(Flag& flag, std::span<const std::string> arguments) {
  if (auto value = inline_value(flag, arguments[0])) {
    flag.value.push_back(std::move(*value));
    return 1;
  }
  if (arguments.size() >= 2) {
    flag.value.push_back(arguments[1]);
    return 2;
  }
  return fail("Missing argument for `" + flag.name + "`");
}

std::size_t parse_bool(Flag& flag, std::span<const std::string> arguments) {
  if (auto value = inline_value(flag, arguments[0])) {
    flag.value = {std::move(*value)};
    return 1;
  }
  if (arguments.size() >= 2 && (arguments[1] == "true" || arguments[1] == "false")) {
    flag.value = {arguments[1]};
    return 2;
  }
  flag.value = {"true"};
  return 1;
}

}  // namespace

Result<std::size_t> parse_flag_value(Flag& flag, std::span<const std::string> arguments) {
  if (flag.flag == FlagType::bool_) return parse_bool(flag, arguments);
  if (!flag.value.empty() && !is_array(flag.flag)) {
    return fail("The argument `" + flag.name + "` accept only one value!");
  }
  return parse_raw(flag, arguments);
}

}  // namespace detail

namespace {

using Ending = std::optional<detail::Exit>;

Ending refuse(std::string message) {
  return detail::Exit{.status = 1, .message = std::move(message)};
}

Ending parse_flags(Command& command) {
  while (!command.args.empty() && command.args.front().starts_with('-')) {
    const std::string& argument = command.args.front();
    Flag* matched = nullptr;
    for (Flag& flag : command.flags) {
      if (detail::matches(flag, argument, command.posix_mode)) {
        matched = &flag;
        break;
      }
    }
    if (matched == nullptr) {
      return refuse("Command `" + command.name + "` has no flag `" + escape_text(argument) + "`");
    }
    matched->found = true;
    const auto used = detail::parse_flag_value(*matched, command.args);
    if (!used) {
      return refuse("Failed to parse flag `" + escape_text(argument) + "`: " + error_text(used.error()));
    }
    // Moved into a new list rather than erased: erasing would move the texts down one by one and leave
    // the bytes of short ones in the records it leaves behind, out of reach of the clear below.
    std::vector<std::string> rest(
        std::make_move_iterator(command.args.begin() + static_cast<std::ptrdiff_t>(*used)),
        std::make_move_iterator(command.args.end()));
    secure_clear(command.args);
    command.args = std::move(rest);
  }
  return std::nullopt;
}

// A help or manual request on `command`: the handler of its built-in command `name` when there is one
// (it prints the page of the command it belongs to), else the command's own page. Neither fails.
void execute_page_request(const Command& command, std::string_view name, detail::PrintPage print_page) {
  const auto builtin = std::ranges::find(command.commands, name, &Command::name);
  if (builtin != command.commands.end() && builtin->execute) {
    static_cast<void>(builtin->execute(*builtin));
    return;
  }
  print_page(command);
}

void execute_help(const Command& command) {
  execute_page_request(command, "help", print_help);
}

void execute_man(const Command& command) {
  execute_page_request(command, "man", print_manpage);
}

// A built-in bool flag that is present and reads true; a failed lookup (a user flag of that name of
// another kind) just skips the check.
bool builtin_flag_set(const Command& command, std::string_view name) {
  if (!contains(command.flags, name)) return false;
  const auto set = get_bool(command.flags, name);
  return set && *set;
}

// Each check answers its flag and ends the run with status 0, or lets the run go on.
Ending check_help_flag(const Command& command) {
  if (!command.defaults.parsed.help.flag || !builtin_flag_set(command, "help")) return std::nullopt;
  execute_help(command);
  return detail::Exit{};
}

Ending check_version_flag(const Command& command) {
  if (!command.defaults.parsed.version.flag || command.version.empty() ||
      !builtin_flag_set(command, "version")) {
    return std::nullopt;
  }
  static_cast<void>(print_version_for_command(command));
  return detail::Exit{};
}

Ending check_man_flag(const Command& command) {
  if (!command.defaults.parsed.man.flag || !builtin_flag_set(command, "man")) return std::nullopt;
  execute_man(command);
  return detail::Exit{};
}

Ending check_required_flags(const Command& command) {
  for (const Flag& flag : command.flags) {
    if (flag.required && flag.value.empty()) {
      return refuse("Flag `" + flag.name + "` is required by `" + full_name(command) + "`");
    }
  }
  return std::nullopt;
}

// No allocation failure escapes a handler: it becomes the handler's error "out of memory".
Status call_handler(const Command& command, const FnCommandCallback& callback) {
  return catch_out_of_memory(
      [&] {
        Command copy = command;
        detail::relink(copy);
        return callback(std::move(copy));
      },
      [] { return Status(fail("out of memory")); });
}

Ending handle_cb(const Command& command, const FnCommandCallback& callback, std::string_view label) {
  if (!callback) return std::nullopt;
  const Status status = call_handler(command, callback);
  if (status) return std::nullopt;
  const std::string label_text = "cli " + std::string(label) + " error:";
  // The error may quote what was given (a count, a prime text): shown escaped, as every echoed text is.
  return refuse(ecolorize(bright_red, label_text) + " " + escape_text(error_text(status.error())));
}

Ending parse_commands(Command& command) {
  std::vector<Flag> globals;
  for (const Flag& flag : command.flags) {
    if (flag.global) globals.push_back(flag);
  }

  for (const auto check : {check_help_flag, check_version_flag, check_man_flag}) {
    if (Ending answered = check(command)) return answered;
  }

  for (std::size_t i = 0; i < command.args.size(); ++i) {
    for (const Command& sub : command.commands) {
      if (sub.name != command.args[i]) continue;
      Command chosen = sub;
      chosen.parent = &command;
      detail::relink(chosen);
      for (const Flag& flag : globals) {
        if (const Status added = detail::try_add_flag(chosen, flag); !added) {
          return refuse(added.error().message);
        }
      }
      std::vector<std::string> rest(command.args.begin() + static_cast<std::ptrdiff_t>(i),
                                    command.args.end());
      Ending ending = detail::dispatch(chosen, rest);
      // The arguments may hold a secret or shares: each copy is cleared before it is freed.
      secure_clear(rest);
      secure_clear(chosen.args);
      return ending;
    }
  }

  if (is_root(command) && !command.execute && command.defaults.parsed.help.command) {
    // Words that name no command are refused rather than answered with the help: a mistyped command
    // must not look like a success.
    if (!command.args.empty()) {
      return refuse("Command `" + command.name + "` has no subcommand `" + escape_text(command.args.front()) +
                    "`");
    }
    execute_help(command);
    return std::nullopt;
  }

  if (command.required_args > 0 && static_cast<std::size_t>(command.required_args) > command.args.size()) {
    return refuse("Command `" + command.name + "` needs at least " + std::to_string(command.required_args) +
                  (command.required_args == 1 ? " argument" : " arguments"));
  }
  if (Ending refused = check_required_flags(command)) return refused;

  if (Ending failed = handle_cb(command, command.pre_execute, "preexecution")) return failed;
  if (Ending failed = handle_cb(command, command.execute, "execution")) return failed;
  return handle_cb(command, command.post_execute, "postexecution");
}

}  // namespace

namespace detail {

std::optional<Exit> dispatch(Command& command, const std::vector<std::string>& arguments) {
  parse_defaults(command);
  if (command.sort_flags && !command.flags.empty()) sort_flags(command);
  if (command.sort_commands && !command.commands.empty()) sort_commands(command);
  command.args = arguments.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>(arguments.begin() + 1, arguments.end());
  Ending ending = std::nullopt;
  if (!command.disable_flags) ending = parse_flags(command);
  if (!ending) ending = parse_commands(command);
  // The arguments may hold a secret or shares: this copy is cleared before it is freed.
  secure_clear(command.args);
  return ending;
}

}  // namespace detail

int parse(Command& command, std::vector<std::string> arguments) {
  std::optional<detail::Exit> ending = detail::dispatch(command, arguments);
  // The arguments may hold a secret or shares.
  secure_clear(arguments);
  // Lost output (a full disk, a closed descriptor) must not end as a success.
  if (!ending || ending->status == 0) return finish_output(0);
  // A refusal may quote an argument (a share line read as a flag): its text is cleared once written.
  std::string message = std::move(ending->message);
  secure_clear(ending->message);
  eprintln(message);
  secure_clear(message);
  std::fflush(stdout);
  return 1;
}

}  // namespace brak::cli
