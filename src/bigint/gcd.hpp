#pragma once

#include <cstdint>
#include <utility>

#include "bigint/integer.hpp"

namespace brak::bigint {

// Never negative; zero only when both are zero. Binary method when b has 8 words or more.
[[nodiscard]] Integer gcd(const Integer& a, const Integer& b);
[[nodiscard]] Integer gcd_euclid(const Integer& a, const Integer& b);
[[nodiscard]] Integer gcd_binary(const Integer& a, const Integer& b);

// x (non-negative) without its trailing zero bits, and their number.
[[nodiscard]] std::pair<Integer, std::uint32_t> rsh_to_set_bit(const Integer& x);
[[nodiscard]] Integer bi_min(const Integer& a, const Integer& b);

}  // namespace brak::bigint
