#pragma once

#include <gmpxx.h>

#include "bigint/integer.hpp"

// The bridge between Integer and GMP for the differential tests; the only place that includes GMP.
namespace brak::test {

[[nodiscard]] mpz_class to_mpz(const bigint::Integer& a);
// Builds the Integer in normal form from GMP's value.
[[nodiscard]] bigint::Integer from_mpz(const mpz_class& value);

}  // namespace brak::test
