#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/error.hpp"

namespace brak::app {

// The share lines of a text: split at line feeds, each stripped of surrounding space, tab, carriage
// return, vertical tab and form feed, empty lines skipped, order kept.
[[nodiscard]] std::vector<std::string> split_share_lines(std::string_view text);

// The share lines read from `fd` to its end; none when `fd` is a terminal (nothing is read then).
// Fails with "error reading standard input: " and the system's text.
[[nodiscard]] Result<std::vector<std::string>> read_share_lines(int fd);

}  // namespace brak::app
