/*
 * Lays out a command's help page as one string and prints it. help_message goes over flags and
 * subcommands once to find a shared name column, then again to write the entries, passing each
 * description to pretty_description, which splits it at line feeds and hands lines that are too
 * long to wrap. Widths are counted in bytes throughout. The layout functions take the terminal
 * width as an argument; print_help alone reads it.
 */
#include "cli/help.hpp"

#include <algorithm>

#include "cli/output.hpp"
#include "cli/page_command.hpp"
#include "cli/terminal.hpp"

namespace brak::cli {

namespace {

constexpr std::string_view white_space = " \t\n\r\v\f";
constexpr std::int32_t base_indent = 2;
constexpr std::int32_t min_name_column = 20;
constexpr std::int32_t spacing = 2;

bool is_space(char c) {
  return white_space.find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(white_space);
  return text.substr(first, last - first + 1);
}

// A name wider than its column gives a negative count, which as an unsigned string length would be
// enormous, so it becomes zero.
std::string spaces(std::int64_t count) {
  return std::string(count > 0 ? count : 0, ' ');
}

// Greedy word wrap: each piece holds as many whole words as fit in `room` bytes (the text between them
// kept as written); a word longer than `room` is cut hard. Nothing is written twice.
std::vector<std::string_view> wrap(std::string_view line, std::size_t room) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && is_space(line[at]))
      ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    std::size_t end = start;  // end of the last whole word in the piece
    while (at < line.size()) {
      std::size_t word_end = at;
      while (word_end < line.size() && !is_space(line[word_end]))
        ++word_end;
      // Measured from the start of the piece, so white space between words counts. With room 10,
      // "alpha beta gamma" gives "alpha beta" (exactly 10) and then "gamma".
      if (word_end - start > room) break;
      end = word_end;
      at = word_end;
      while (at < line.size() && is_space(line[at]))
        ++at;
    }
    if (end == start) {  // the first word alone does not fit
      // Needs room of at least 1, or the position would not advance and the loop would never end;
      // pretty_description sees to that. A word of 12 bytes with room 5 becomes pieces of 5, 5 and
      // 2.
      end = start + room;
      at = end;
    }
    pieces.push_back(line.substr(start, end - start));
  }
  // A line of nothing but white space still yields one empty piece, so the result has at least one
  // entry.
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

}  // namespace

std::string pretty_description(std::string_view text, std::int32_t indent, std::int32_t width) {
  // Keeps room at 1 or more below. Width 80 with indent 22 leaves room 56.
  if (indent > width || width - indent < 3) return std::string(text);
  const std::size_t room = static_cast<std::size_t>(width - indent - 2);
  const std::string continuation = spaces(indent);
  std::string out;
  std::size_t start = 0;
  for (bool first_line = true;; first_line = false) {
    const std::size_t stop = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, stop - start);
    if (!first_line) out += "\n" + continuation;
    if (line.size() <= room) {
      out += trim(line);
    } else {
      const auto pieces = wrap(line, room);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += "\n" + continuation;
        out += pieces[i];
      }
    }
    // Tested after the line is written, so empty text gets one pass and text ending in a line feed
    // gets a last, empty continuation line.
    if (stop == text.size()) break;
    start = stop + 1;
  }
  return out;
}

std::string help_message(const Command& command, std::int32_t width) {
  const std::string long_prefix = command.posix_mode ? "--" : "-";
  std::string out = "Usage: " + full_name(command);
  if (!command.flags.empty()) out += " [flags]";
  if (!command.commands.empty()) out += " [commands]";
  if (!command.usage.empty()) {
    out += " " + command.usage;
  } else {
    for (std::int32_t i = 0; i < command.required_args; ++i)
      out += " <arg" + std::to_string(i) + ">";
  }
  out += "\n";
  if (!command.description.empty()) out += "\n" + command.description + "\n";

  // The name column grows with the abbreviation width known so far, while the entries use its final
  // value: an early long name can therefore outgrow the column (its description then follows directly).
  std::int64_t abbrev_width = 0;
  std::int64_t name_column = min_name_column;
  for (const Flag& flag : command.flags) {
    if (!flag.abbrev.empty()) {
      // Length, one dash and the gap: "h" gives 1 + 1 + 2 = 4. In posix mode "help" then needs 4 +
      // 4 + 2 + 2 = 12, below the minimum of 20.
      abbrev_width = std::max<std::int64_t>(abbrev_width, flag.abbrev.size() + 1 + spacing);
    }
    name_column = std::max<std::int64_t>(name_column, abbrev_width + flag.name.size() + spacing +
                                                          static_cast<std::int64_t>(long_prefix.size()));
  }
  for (const Command& sub : command.commands) {
    name_column = std::max<std::int64_t>(name_column, sub.name.size() + spacing);
  }
  const auto indent = static_cast<std::int32_t>(name_column + base_indent);

  if (!command.flags.empty()) {
    out += "\nFlags:\n";
    for (const Flag& flag : command.flags) {
      std::string column;
      if (!flag.abbrev.empty()) {
        column = "-" + flag.abbrev +
                 spaces(abbrev_width - static_cast<std::int64_t>(flag.abbrev.size()) - 1) + long_prefix +
                 flag.name;
      } else {
        // Padding in place of the abbreviation keeps the long names in line with those of flags
        // that have one.
        column = spaces(abbrev_width) + long_prefix + flag.name;
      }
      const std::string description = flag.required ? flag.description + " (required)" : flag.description;
      out += spaces(base_indent) + column + spaces(name_column - static_cast<std::int64_t>(column.size())) +
             pretty_description(description, indent, width) + "\n";
    }
  }
  if (!command.commands.empty()) {
    out += "\nCommands:\n";
    for (const Command& sub : command.commands) {
      out += spaces(base_indent) + sub.name +
             spaces(name_column - static_cast<std::int64_t>(sub.name.size())) +
             pretty_description(sub.description, indent, width) + "\n";
    }
  }
  return out;
}

void print_help(const Command& command) {
  print(help_message(command, get_terminal_size().columns));
}

Status print_help_for_command(Command help_command) {
  detail::print_page_for_command(help_command, print_help);
  return {};
}

}  // namespace brak::cli
