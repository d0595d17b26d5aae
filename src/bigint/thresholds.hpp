#pragma once

#include <cstddef>

namespace brak::bigint {

// Multiplication switches on the longer operand's word count; each partial product chooses again.
inline constexpr std::size_t karatsuba_threshold = 70;
inline constexpr std::size_t toom3_threshold = 360;

// Division switches on the dividend's word count.
inline constexpr std::size_t newton_division_threshold = 1'000'000;

// gcd switches from Euclid's method to the binary one when its second operand has this many words (the
// field's own prime has eight).
inline constexpr std::size_t binary_gcd_threshold = 8;

}  // namespace brak::bigint
