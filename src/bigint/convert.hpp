#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bigint/integer.hpp"
#include "runtime/error.hpp"

namespace brak::bigint {

// The value of a digit character is its position here.
inline constexpr std::string_view digit_array = "0123456789abcdefghijklmnopqrstuvwxyz";

// For radix r, the largest n with r^n < 2^32: the characters parsed as one chunk. Indices 0 and 1 unused.
inline constexpr std::array<std::uint8_t, 37> radix_options = {0, 0, 31, 20, 15, 13, 12, 11, 10, 10, 9, 9, 8,
                                                               8, 8, 8,  7,  7,  7,  7,  7,  7,  7,  7, 6, 6,
                                                               6, 6, 6,  6,  6,  6,  6,  6,  6,  6,  6};

[[nodiscard]] Integer integer_from_int(std::int32_t value);
[[nodiscard]] Integer integer_from_u32(std::uint32_t value);
[[nodiscard]] Integer integer_from_i64(std::int64_t value);

// bytes are the magnitude, most significant first; signum is -1 or +1. No bytes, or all zero, give zero.
[[nodiscard]] Integer integer_from_bytes(std::span<const std::uint8_t> bytes, std::int32_t signum);

// Text in radix 2 to 36, an optional leading "+" or "-", letters in either case. Fails with one of
// "math.big: Radix must be between 2 and 36 (inclusive)", "math.big: Invalid character N" or
// "math.big: Invalid character N for base R". The empty text and a lone sign give zero.
[[nodiscard]] Result<Integer> integer_from_radix(std::string_view text, std::uint32_t radix);
[[nodiscard]] Result<Integer> integer_from_string(std::string_view text);

// Lower-case hexadecimal without prefix or leading zeros; "-" before a negative value; "0" for zero.
[[nodiscard]] std::string hex(const Integer& a);

}  // namespace brak::bigint
