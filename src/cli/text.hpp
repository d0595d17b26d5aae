#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brak::cli::detail {

// The words separated by single spaces.
[[nodiscard]] std::string join(const std::vector<std::string>& words);

// ASCII letters directly; other UTF-8 characters by their Unicode upper-case mapping. Bytes that are not
// valid UTF-8 are kept as they are.
[[nodiscard]] std::string to_upper(std::string_view text);

}  // namespace brak::cli::detail
