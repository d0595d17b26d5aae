#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "platform/random.hpp"

namespace brak::test {

inline bigint::Integer from_hex(const std::string& digits) {
  auto value = bigint::integer_from_radix(digits, 16);
  EXPECT_TRUE(value.has_value()) << digits;
  return value ? *value : bigint::Integer{};
}

inline bigint::Integer from_decimal(const std::string& digits) {
  auto value = bigint::integer_from_string(digits);
  EXPECT_TRUE(value.has_value()) << digits;
  return value ? *value : bigint::Integer{};
}

inline bigint::Integer small(std::int32_t value) {
  return bigint::integer_from_int(value);
}

// Bytes written as numbers, for secrets with zero bytes in them.
inline std::string bytes_of(std::initializer_list<int> values) {
  std::string text;
  for (const int v : values)
    text += static_cast<char>(v);
  return text;
}

// The setting of a resolved prime.
inline engine::PrimeConfig with_prime(const bigint::Integer& prime) {
  return engine::PrimeConfig{.prime_text = {}, .prime = prime};
}

inline engine::PrimeConfig default_config() {
  return with_prime(engine::default_prime());
}

// The kernel's random source, for tests whose draws need no script.
inline platform::RandomSource& kernel_source() {
  static platform::RandomSource source = platform::kernel_random_source();
  return source;
}

}  // namespace brak::test
