#pragma once

#include <cstdint>

#include "bigint/integer.hpp"

namespace brak::bigint {

// The signed product: zero and one operands are shortcuts, the rest goes to multiply_digit_array.
[[nodiscard]] Integer operator*(const Integer& a, const Integer& b);

// a^e by square-and-multiply; a^0 is one.
[[nodiscard]] Integer pow(const Integer& a, std::uint32_t e);

}  // namespace brak::bigint
