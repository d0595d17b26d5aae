/*
 * Builds the command tree from plain values: flags first, then the subcommands that copy them,
 * then the root that copies the subcommands. main hands the result to cli::setup and then to
 * cli::parse. The handlers find their flags by name, so the names here must match the strings used
 * there.
 */
#include "app/command_table.hpp"

#include <utility>

#include "app/handlers.hpp"

namespace brak::app {

cli::Command command_tree(platform::RandomSource& source) {
  // Global because gen and comb each look up prime in their own command's flags. A failed lookup
  // counts as no flag, so a rename here alone would raise no error.
  const cli::Flag prime_flag{
      .flag = cli::FlagType::string,
      .name = "prime",
      .abbrev = "p",
      .description = "",
      .global = true,
      .required = false,
      .default_value = {},
      .found = false,
      .value = {},
  };
  // Read only when gen's third argument is "-". comb has its own flag of this name with another
  // meaning, so neither is global.
  const cli::Flag gen_raw_flag{
      .flag = cli::FlagType::bool_,
      .name = "raw",
      .abbrev = "r",
      .description = "keep every byte of a secret read through -",
      .global = false,
      .required = false,
      .default_value = {},
      .found = false,
      .value = {},
  };
  const cli::Flag comb_raw_flag{
      .flag = cli::FlagType::bool_,
      .name = "raw",
      .abbrev = "r",
      .description = "print the secret without a line feed after it",
      .global = false,
      .required = false,
      .default_value = {},
      .found = false,
      .value = {},
  };
  // Text, which the handler parses with platform::atoi: 0 is refused, while leaving the flag out
  // means no check.
  const cli::Flag threshold_flag{
      .flag = cli::FlagType::string,
      .name = "threshold",
      .abbrev = "t",
      .description = "shares needed to rebuild; more lines are checked",
      .global = false,
      .required = false,
      .default_value = {},
      .found = false,
      .value = {},
  };
  const cli::CommandDefaults defaults{.help = true, .man = true, .version = true, .parsed = {}};
  // Two arguments are the minimum because gen reads args[0] and args[1] without a size check; the
  // secret is an optional third.
  const cli::Command gen_command{
      .name = "gen",
      .usage = "",
      .description = "",
      .man_description = "",
      .version = "",
      .pre_execute = nullptr,
      .execute = [&source](cli::Command command) { return gen(std::move(command), source); },
      .post_execute = nullptr,
      .disable_flags = false,
      .sort_flags = false,
      .sort_commands = false,
      .parent = nullptr,
      .commands = {},
      .flags = {gen_raw_flag},
      .required_args = 2,
      .args = {},
      .posix_mode = false,
      .defaults = defaults,
  };
  // No argument is required: with none, comb reads the shares from standard input.
  const cli::Command comb_command{
      .name = "comb",
      .usage = "",
      .description = "regenerate key from secrets (specify as arguments)",
      .man_description = "",
      .version = "",
      .pre_execute = nullptr,
      .execute = comb,
      .post_execute = nullptr,
      .disable_flags = false,
      .sort_flags = false,
      .sort_commands = false,
      .parent = nullptr,
      .commands = {},
      .flags = {comb_raw_flag, threshold_flag},
      .required_args = 0,
      .args = {},
      .posix_mode = false,
      .defaults = defaults,
  };
  return cli::Command{
      .name = "brak",
      .usage = "",
      .description = "",
      .man_description = "",
      .version = "",
      .pre_execute = nullptr,
      .execute = nullptr,
      .post_execute = nullptr,
      .disable_flags = false,
      .sort_flags = false,
      .sort_commands = false,
      .parent = nullptr,
      .commands = {gen_command, comb_command},
      .flags = {prime_flag},
      .required_args = 0,
      .args = {},
      .posix_mode = false,
      .defaults = defaults,
  };
}

}  // namespace brak::app
