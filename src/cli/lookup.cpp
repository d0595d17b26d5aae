/*
 * Finds flags and commands by name with linear scans and reads typed values out of a flag. The
 * value readers that take a list first copy the flag out with get, then pass it to the single-flag
 * overload, which checks the declared kind before touching the values. Failures travel back as
 * error values and nothing here ends the process.
 */
#include "cli/lookup.hpp"

#include <algorithm>

namespace brak::cli {

bool contains(std::span<const Command> commands, std::string_view name) {
  return std::ranges::any_of(commands, [&](const Command& c) { return c.name == name; });
}

bool contains(std::span<const Flag> flags, std::string_view name) {
  return std::ranges::any_of(flags, [&](const Flag& f) { return f.name == name || f.abbrev == name; });
}

namespace {

// "[`a`, `b`]": the names of the list, in order.
template <class Record>
std::string render_names(std::span<const Record> records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + records[i].name + "`";
  }
  return out + "]";
}

Error wrong_kind(const Flag& flag, std::string_view expected) {
  return Error{.message = flag.name + ": Invalid flag type `" + std::string(to_text(flag.flag)) +
                          "`, expected `" + std::string(expected) + "`"};
}

}  // namespace

Result<Flag> get(std::span<const Flag> flags, std::string_view name) {
  for (const Flag& f : flags) {
    // Abbreviations are not tried, although contains accepts them, so a true contains does not
    // promise that get succeeds.
    if (f.name == name) return f;
  }
  return fail("Flag `" + std::string(name) + "` not found in " + render_names(flags));
}

Result<Command> get(std::span<const Command> commands, std::string_view name) {
  for (const Command& c : commands) {
    if (c.name == name) return c;
  }
  return fail("Command `" + std::string(name) + "` not found in " + render_names(commands));
}

// The reference points into flag, so it must not outlive the record passed in.
const std::vector<std::string>& effective_values(const Flag& flag) {
  return flag.value.empty() ? flag.default_value : flag.value;
}

Result<bool> get_bool(const Flag& flag) {
  if (flag.flag != FlagType::bool_) return std::unexpected(wrong_kind(flag, "bool"));
  const auto& values = effective_values(flag);
  // No value at all reads as false, and so does other text such as "True" or "1".
  return !values.empty() && values.front() == "true";
}

Result<std::string> get_string(const Flag& flag) {
  if (flag.flag != FlagType::string) return std::unexpected(wrong_kind(flag, "string"));
  const auto& values = effective_values(flag);
  return values.empty() ? std::string() : values.front();
}

Result<bool> get_bool(std::span<const Flag> flags, std::string_view name) {
  auto found = get(flags, name);
  if (!found) return std::unexpected(std::move(found.error()));
  // found owns the copy and lives until the call returns its value.
  return get_bool(*found);
}

Result<std::string> get_string(std::span<const Flag> flags, std::string_view name) {
  auto found = get(flags, name);
  if (!found) return std::unexpected(std::move(found.error()));
  return get_string(*found);
}

}  // namespace brak::cli
