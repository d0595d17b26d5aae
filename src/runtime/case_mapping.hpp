#pragma once

#include <string>
#include <string_view>

namespace brak {

// The Unicode simple case mappings (one code point to one, without context or language), from the table
// generated from the Unicode Character Database; a code point without a mapping, or no scalar value at
// all, maps to itself. The host's locale plays no part.
[[nodiscard]] char32_t simple_lower_case(char32_t code);
[[nodiscard]] char32_t simple_upper_case(char32_t code);

// Every well-formed UTF-8 character of `text` replaced by its simple upper case; a byte that does not
// start a well-formed sequence is kept as it is.
[[nodiscard]] std::string upper_case(std::string_view text);

}  // namespace brak
