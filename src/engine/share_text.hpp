#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// A share line is one 88-character chunk per piece of the secret: an x field then a y field of 44
// characters each.
inline constexpr std::size_t field_width = 44;
inline constexpr std::size_t chunk_width = 2 * field_width;

// One point of a piece's polynomial, as one chunk of a share line carries it.
struct Point {
  bigint::Integer x{};
  bigint::Integer y{};
};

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

// The point of one chunk (exactly chunk_width characters), decoded once: nothing when the chunk makes its
// line not valid for the resolved prime, by the rules of is_valid_share.
[[nodiscard]] std::optional<Point> read_chunk(std::string_view chunk, const bigint::Integer& prime);

// The points of a share line, one per chunk in order; nothing exactly when is_valid_share is false for
// the resolved prime.
[[nodiscard]] std::optional<std::vector<Point>> read_share(std::string_view share,
                                                           const bigint::Integer& prime);

}  // namespace brak::engine
