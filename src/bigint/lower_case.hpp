#pragma once

#include <cstdint>
#include <string_view>

namespace brak::bigint::detail {

// The first byte of the character that starts at text[0], once lower-cased by its Unicode simple mapping.
// A byte that does not start valid UTF-8 is returned as it is, and so is a character whose lower case
// would be ASCII (the Kelvin sign, the dotted capital I): a character outside ASCII never turns into a
// digit. Requires a non-empty text.
[[nodiscard]] std::uint8_t lower_case_lead_byte(std::string_view text);

// ASCII "A" to "Z" to "a" to "z"; every other byte unchanged.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace brak::bigint::detail
