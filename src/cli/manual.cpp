/*
 * Renders a command as an mdoc manual page and prints it. manpage appends the sections in a fixed
 * order from the record, its flags, its subcommands and its parent chain, so the parent links must
 * be current when it runs. The date comes in as text, which leaves manpage independent of the
 * clock; print_manpage supplies today's date.
 */
#include "cli/manual.hpp"

#include <algorithm>
#include <ctime>

#include "cli/output.hpp"
#include "cli/page_command.hpp"
#include "runtime/case_mapping.hpp"

namespace brak::cli {

namespace {

std::string dashed(std::string_view name) {
  std::string out(name);
  std::ranges::replace(out, ' ', '-');
  return out;
}

// The names between the root (excluded) and `command` (included), outermost first.
std::string ancestor_lines(const Command& command) {
  // Collected from the command upwards, hence the reverse walk below. The root has no parent and
  // is left out, so for the root itself the result is empty.
  std::vector<const Command*> chain;
  for (const Command* at = &command; at->parent != nullptr; at = at->parent)
    chain.push_back(at);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    out += ".Ar " + (*it)->name + "\n";
  return out;
}

// The leading space lets the label follow a flag name on the same macro line; a bool flag gets no
// label.
std::string_view argument_label(FlagType type) {
  switch (type) {
    case FlagType::int_:
    case FlagType::float_:
    case FlagType::int_array:
    case FlagType::float_array:
      return " Ar num";
    case FlagType::string:
    case FlagType::string_array:
      return " Ar string";
    case FlagType::bool_:
      break;
  }
  return "";
}

}  // namespace

std::string manual_date(const std::tm& date) {
  static constexpr std::string_view months[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  const auto day = std::to_string(date.tm_mday);
  // tm_mon counts from 0 and tm_year from 1900: month 0, day 5, year 125 gives "January 05, 2025".
  // tm_mon must lie in 0 to 11, as it indexes the table.
  return std::string(months[date.tm_mon]) + " " + (date.tm_mday < 10 ? "0" : "") + day + ", " +
         std::to_string(date.tm_year + 1900);
}

std::string manual_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own buffer, not storage shared with other callers; on failure
  // the date is empty text.
  if (::localtime_r(&now, &local) == nullptr) return {};
  return manual_date(local);
}

std::string manpage(const Command& command, std::string_view date) {
  // The Fl macro prints one dash itself, so this adds the second one of a posix long flag.
  const std::string long_prefix = command.posix_mode ? "-" : "";
  const std::string name = full_name(command);
  const std::string root_name = root(command).name;

  std::string out = ".Dd " + std::string(date) + "\n";
  out += ".Dt " + upper_case(dashed(name)) + " 1\n";
  out += ".Os\n.Sh NAME\n.Nm " + dashed(name) + "\n.Nd " + command.description + "\n";

  out += ".Sh SYNOPSIS\n.Nm " + root_name + "\n" + ancestor_lines(command);
  for (const Flag& flag : command.flags) {
    out += ".Op";
    out += flag.abbrev.empty() ? " Fl " + long_prefix + flag.name : " Fl " + flag.abbrev;
    out += argument_label(flag.flag);
    out += "\n";
  }
  for (std::int32_t i = 0; i < command.required_args; ++i)
    out += ".Ar arg" + std::to_string(i) + "\n";
  // A second synopsis form, for naming a subcommand in place of the arguments.
  if (!command.commands.empty())
    out += ".Nm " + root_name + "\n" + ancestor_lines(command) + ".Ar subcommand\n";

  out += ".Sh DESCRIPTION\n";
  if (!command.man_description.empty()) {
    out += command.man_description + "\n";
  } else if (!command.description.empty()) {
    out += command.description + "\n";
  }

  if (!command.flags.empty()) {
    out += ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n";
    for (const Flag& flag : command.flags) {
      out += ".It";
      if (!flag.abbrev.empty()) out += " Fl " + flag.abbrev;
      out += " Fl " + long_prefix + flag.name + "\n";
      if (!flag.description.empty()) out += flag.description + "\n";
    }
    out += ".El\n";
  }

  if (!command.commands.empty()) {
    out += ".Pp\nThe subcommands are as follows:\n.Bl -tag -width indent\n";
    for (const Command& sub : command.commands) {
      out += ".It Cm " + sub.name + "\n";
      if (!sub.description.empty()) out += sub.description + "\n";
    }
    out += ".El\n";

    std::vector<std::string> see_also;
    if (command.parent != nullptr) see_also.push_back(dashed(full_name(*command.parent)));
    // The subcommands' full names are built from this command's, not from their links.
    for (const Command& sub : command.commands)
      see_also.push_back(dashed(name + " " + sub.name));
    // Sorting mixes the parent in among the subcommands by byte order of the dashed names.
    std::ranges::sort(see_also);
    out += ".Sh SEE ALSO\n";
    for (std::size_t i = 0; i < see_also.size(); ++i) {
      // The comma goes after all entries but the last, so a single entry has none.
      out += ".Xr " + see_also[i] + " 1" + (i + 1 < see_also.size() ? " ,\n" : "\n");
    }
  }
  return out;
}

void print_manpage(const Command& command) {
  print(manpage(command, manual_date()));
}

Status print_manpage_for_command(Command man_command) {
  detail::print_page_for_command(man_command, print_manpage);
  return {};
}

}  // namespace brak::cli
