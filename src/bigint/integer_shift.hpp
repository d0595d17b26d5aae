#pragma once

#include <cstdint>

#include "bigint/integer.hpp"

namespace brak::bigint {

// Magnitude times 2^n, or divided by 2^n and truncated; the sign is kept unless nothing is left.
[[nodiscard]] Integer left_shift(const Integer& a, std::uint32_t n);
[[nodiscard]] Integer right_shift(const Integer& a, std::uint32_t n);

// 2^k: (k / 32) + 1 words with only bit k set, signum +1.
[[nodiscard]] Integer pow2(std::uint32_t k);

}  // namespace brak::bigint
