#pragma once

#include <string>
#include <vector>

namespace brak::cli::detail {

// The words separated by single spaces.
[[nodiscard]] std::string join(const std::vector<std::string>& words);

}  // namespace brak::cli::detail
