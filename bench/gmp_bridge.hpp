#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "bigint/integer.hpp"
#include "support/gmp_reference.hpp"

// Conversions between Integer and GMP (the tests' own, so that benchmarks and tests share one bridge), and
// operands drawn from a fixed seed, shared by the benchmarks.
namespace brak::bench {

using test::from_mpz;
using test::to_mpz;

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
