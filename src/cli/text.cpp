/*
 * Joins words by putting a space before each one after the first.
 */
#include "cli/text.hpp"

namespace brak::cli::detail {

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += " ";
    out += words[i];
  }
  return out;
}

}  // namespace brak::cli::detail
