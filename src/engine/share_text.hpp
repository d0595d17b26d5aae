#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// A share line is one 88-character chunk per piece of the secret: an x field then a y field of 44
// characters each.
inline constexpr std::size_t field_width = 44;
inline constexpr std::size_t chunk_width = 2 * field_width;

// The field text of a non-negative value: its 32-byte big-endian form (longer when the value needs more)
// in base64url with "=" padding; 44 characters for every value below 2^264. Fails for a negative value
// with "invalid hex char -".
[[nodiscard]] Result<std::string> to_base_64(const bigint::Integer& value);

// The value of a field text: its decoded bytes read as a big-endian unsigned number (no bytes give zero).
// Fails where url_decode does, for a character of code 123 or above.
[[nodiscard]] Result<bigint::Integer> from_base_64(std::string_view text);

// Whether share is well formed for the setting's prime: a non-empty multiple of 88 characters whose
// 44-character fields all decode to non-negative values other than the prime itself and, for a prime
// above 1, whose x fields are not 0 modulo the prime (share generation never draws such an x). Any
// failure, an unparsable prime text included, is false.
[[nodiscard]] bool is_valid_share(std::string_view share, const PrimeConfig& setting);

}  // namespace brak::engine
