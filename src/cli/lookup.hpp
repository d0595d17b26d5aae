#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "runtime/error.hpp"

namespace brak::cli {

// True when some command's name equals `name`, byte for byte.
[[nodiscard]] bool contains(std::span<const Command> commands, std::string_view name);
// True when some flag's name or abbreviation equals `name`, byte for byte.
[[nodiscard]] bool contains(std::span<const Flag> flags, std::string_view name);

// A copy of the first flag whose name (not abbreviation) equals `name`; fails with
// "Flag `NAME` not found in [`a`, `b`]".
[[nodiscard]] Result<Flag> get(std::span<const Flag> flags, std::string_view name);
// A copy of the first command named `name`; fails with "Command `NAME` not found in [`a`, `b`]".
[[nodiscard]] Result<Command> get(std::span<const Command> commands, std::string_view name);

// The effective values: `value` when not empty, else `default_value`.
[[nodiscard]] const std::vector<std::string>& effective_values(const Flag& flag);

// True exactly when the first effective value is "true"; fails unless the flag is of kind bool.
[[nodiscard]] Result<bool> get_bool(const Flag& flag);
// The first effective value, or the empty text; fails unless the flag is of kind string.
[[nodiscard]] Result<std::string> get_string(const Flag& flag);
[[nodiscard]] Result<bool> get_bool(std::span<const Flag> flags, std::string_view name);
[[nodiscard]] Result<std::string> get_string(std::span<const Flag> flags, std::string_view name);

}  // namespace brak::cli
