#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "bigint/integer.hpp"

// Conversions between Integer and GMP, and operands drawn from a fixed seed, shared by the benchmarks.
namespace brak::bench {

[[nodiscard]] mpz_class to_mpz(const bigint::Integer& a);
[[nodiscard]] bigint::Integer from_mpz(const mpz_class& value);

// Draws from one fixed-seed generator, so every run measures the same operands.
class Operands {
 public:
  explicit Operands(unsigned long seed);
  ~Operands();
  Operands(const Operands&) = delete;
  Operands& operator=(const Operands&) = delete;

  // A value of exactly bits bits (its top bit set).
  [[nodiscard]] mpz_class exact_bits(std::uint32_t bits);
  // A value uniform in [0, bound).
  [[nodiscard]] mpz_class below(const mpz_class& bound);

 private:
  gmp_randstate_t state_;
};

}  // namespace brak::bench
