#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bigint/convert.hpp"
#include "bigint/integer.hpp"
#include "engine/field_element.hpp"

namespace brak::test {

// A field element as an Integer and back, through its 32 big-endian bytes.
inline bigint::Integer to_integer(const engine::FieldElement& a) {
  std::array<std::uint8_t, 32> bytes{};
  engine::field_to_bytes(a, bytes);
  return bigint::integer_from_bytes(bytes, 1);
}

// Requires 0 <= value < 2^256; the result is the value modulo p.
inline engine::FieldElement to_field(const bigint::Integer& value) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < value.digits.size() && i < 8; ++i) {
    for (std::size_t b = 0; b < 4; ++b)
      bytes[31 - 4 * i - b] = static_cast<std::uint8_t>(value.digits[i] >> (8 * b));
  }
  return engine::field_from_bytes(bytes);
}

inline engine::FieldElement limbs(std::uint64_t l3, std::uint64_t l2, std::uint64_t l1, std::uint64_t l0) {
  return engine::FieldElement{{l0, l1, l2, l3}};
}

// Canonical operands at the edges: 0, 1, 2, p - 1, p - 2, values whose limbs are all ones but for the
// lowest, a top limb alone, and values just below 2^255 and 2^192, whose products carry in every fold.
inline std::vector<engine::FieldElement> edge_elements() {
  constexpr std::uint64_t ones = ~std::uint64_t{0};
  return {
      engine::field_zero,
      engine::field_one,
      limbs(0, 0, 0, 2),
      limbs(ones, ones, ones, 0xffffffffffffff42ULL),  // p - 1
      limbs(ones, ones, ones, 0xffffffffffffff41ULL),  // p - 2
      limbs(ones, ones, ones, 0),
      limbs(ones, ones, ones, 0xffffffffffffff00ULL),
      limbs(ones, 0, 0, 0),
      limbs(0x7fffffffffffffffULL, ones, ones, ones),
      limbs(0, ones, ones, ones),
      limbs(0, 0, 0, ones),
      limbs(0x8000000000000000ULL, 0, 0, 188),
  };
}

// Uniform canonical elements from a fixed seed.
inline std::vector<engine::FieldElement> random_elements(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<engine::FieldElement> values;
  while (values.size() < count) {
    const engine::FieldElement a{{random(), random(), random(), random()}};
    // Rejection, as the draws of share generation: only values below p are kept.
    const bool below_p = a.limbs[3] != ~std::uint64_t{0} || a.limbs[2] != ~std::uint64_t{0} ||
                         a.limbs[1] != ~std::uint64_t{0} || a.limbs[0] < engine::field_prime.limbs[0];
    if (below_p) values.push_back(a);
  }
  return values;
}

}  // namespace brak::test
